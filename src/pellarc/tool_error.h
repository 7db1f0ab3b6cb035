// The one kind of failure the archive tool reports: a message that names
// the file (or option) and the problem, ready for standard error. Verbs
// throw it where they cannot go on; main prints it and ends with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace pellarc {

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "FILE: problem", the form of every message about a file.
inline ToolError file_error(const std::string& file, const std::string& problem) {
  return ToolError(file + ": " + problem);
}

}  // namespace pellarc
