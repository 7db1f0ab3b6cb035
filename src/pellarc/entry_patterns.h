// Which entries a command picks: DOS wildcard patterns ("*.DAT",
// "SOUND\*", "READ?.TXT"), matched without regard to case against the
// entry's path. "\" and "/" both separate directories; "*" and "?" stand
// for characters within one name ("?" for exactly one), and a pattern that
// ends in ".*" also matches a name without extension, as on DOS. A pattern
// without a separator is matched against the file's name in any directory;
// one with a separator against the path from the top. A pattern that
// matches a directory picks every entry below it. No pattern picks every
// entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellarc {

// True when `pattern` matches `name` (one component, or a path whose
// separators the pattern's separators meet), case ignored for ASCII.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

class EntrySelection {
 public:
  explicit EntrySelection(const std::vector<std::string>& patterns);

  // `path` is the entry's path with "/" between its parts.
  bool picks(std::string_view path);
  // The patterns that picked no entry so far.
  std::vector<std::string> unmatched() const;

 private:
  struct Pattern {
    std::string given;       // as the user wrote it
    std::string normalized;  // "/" as separator
    bool matched = false;
  };
  std::vector<Pattern> patterns_;
};

// Names each pattern that picked no entry ("PATTERN: no entry matches");
// true when there was one.
bool report_unmatched_patterns(const EntrySelection& selection);

}  // namespace pellarc
