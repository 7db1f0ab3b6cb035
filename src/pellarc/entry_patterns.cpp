#include "pellarc/entry_patterns.h"

#include <algorithm>

#include "pellarc/diagnostics.h"

namespace pellarc {
namespace {

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Glob over one string in which "*" and "?" never take a "/"; iterative,
// with one back-track point for the latest "*", as the common wildcard
// matchers do (linear in practice, no recursion on hostile patterns).
bool glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && text[t] != '/' && (pattern[p] == '?' || folded(pattern[p]) == folded(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '/' && text[t] == '/') {
      ++p;
      ++t;
      star = std::string_view::npos;  // a "*" before a separator cannot reach past it
    } else if (star != std::string_view::npos && text[star_text] != '/') {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  if (glob(pattern, name)) return true;
  // "NAME.*" matches a NAME without extension too.
  const std::size_t last_part = name.rfind('/') + 1;  // npos + 1 is 0
  if (pattern.ends_with(".*") && name.find('.', last_part) == std::string_view::npos)
    return glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

EntrySelection::EntrySelection(const std::vector<std::string>& patterns) {
  for (const std::string& given : patterns) {
    std::string normalized = given;
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    patterns_.push_back({given, normalized, false});
  }
}

bool EntrySelection::picks(std::string_view path) {
  if (patterns_.empty()) return true;
  bool picked = false;
  for (Pattern& pattern : patterns_) {
    const bool whole_paths = pattern.normalized.find('/') != std::string::npos;
    bool matches = false;
    // Without a separator: the file's name or the name of a directory it
    // is in; with one: the path, or the path of a directory it is in.
    for (std::size_t start = 0; start <= path.size() && !matches;) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      matches = dos_wildcard_match(pattern.normalized,
                                   whole_paths ? path.substr(0, end) : path.substr(start, end - start));
      start = end + 1;
    }
    if (matches) {
      pattern.matched = true;
      picked = true;
    }
  }
  return picked;
}

std::vector<std::string> EntrySelection::unmatched() const {
  std::vector<std::string> names;
  for (const Pattern& pattern : patterns_)
    if (!pattern.matched) names.push_back(pattern.given);
  return names;
}

bool report_unmatched_patterns(const EntrySelection& selection) {
  const std::vector<std::string> unmatched = selection.unmatched();
  for (const std::string& pattern : unmatched) report_problem(pattern + ": no entry matches");
  return !unmatched.empty();
}

}  // namespace pellarc
