// Messages of the archive tool on standard error: every problem is one
// line "pellarc: ...", warnings are marked as such, and a verb that met a
// problem ends with a one-line summary ("2 entries failed the checksum").
#pragma once

#include <string>
#include <string_view>

namespace pellarc {

void report_problem(std::string_view message);
void report_warning(std::string_view message);
// "1 entry" / "2 entries".
std::string count_of(std::size_t count, std::string_view singular, std::string_view plural);
// The summary line, written only when `count` is not 0; returns the exit
// status: 0 when count is 0, else 1.
int finish_with_summary(std::size_t count, std::string_view singular, std::string_view plural,
                        std::string_view what_went_wrong);

}  // namespace pellarc
