/*
 * Messages go to standard error after "pellarc: "; the summary from finish_with_summary is built
 * by count_of and printed by report_problem, so it reads like any problem line.
 */
#include "pellarc/diagnostics.h"

#include <cstdio>

namespace pellarc {

void report_problem(std::string_view message) {
  // The precision form %.*s prints exactly the view's characters, since a string_view need not end
  // in a null character.
  std::fprintf(stderr, "pellarc: %.*s\n", static_cast<int>(message.size()), message.data());
}

void report_warning(std::string_view message) {
  std::fprintf(stderr, "pellarc: warning: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::string count_of(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

int finish_with_summary(std::size_t count, std::string_view singular, std::string_view plural,
                        std::string_view what_went_wrong) {
  if (count == 0) return 0;
  report_problem(count_of(count, singular, plural) + " " + std::string(what_went_wrong));
  return 1;
}

}  // namespace pellarc
