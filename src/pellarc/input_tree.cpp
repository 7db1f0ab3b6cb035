/*
 * Walks the input directory depth first and turns each storable regular file into an InputFile.
 * Each refused entry becomes one "PATH: text" problem, and the walk goes on past it.
 * scan_input_tree stats the root and throws file_error if the root is unreadable or not a
 * directory. It then runs one TreeScanner, whose scan recurses while carrying the stored names of
 * the directories above, and finally sorts the gathered files by their two subdirectory names and
 * their own name. The scanner's `files` vector and the caller's `problems` vector are the state
 * shared across the whole recursion.
 */
#include "pellarc/input_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <tuple>

#include "pellarc/diagnostics.h"
#include "pellarc/dos_names.h"
#include "pellarc/entry_patterns.h"
#include "pellarc/tool_error.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

// Counts directory levels below the input directory: stored_path never holds more than two names,
// so a directory met while it already holds two is refused.
constexpr int MAX_SUBDIRECTORY_LEVELS = 2;
// A size equal to this still fits; a single byte more is refused in scan.
constexpr std::uint64_t LARGEST_FILE = 0xFFFFFFFFu;  // sizes are 32-bit

class TreeScanner {
 public:
  // Each own file is resolved to its device and inode once, before any scan; a path that stat
  // cannot reach, such as a volume not yet written, is simply left out of the set.
  TreeScanner(const InputExclusions& exclusions, std::vector<std::string>& problems)
      : excluded_(exclusions.patterns), has_patterns_(!exclusions.patterns.empty()), problems_(problems) {
    for (const fs::path& file : exclusions.own_files) {
      struct stat status {};
      if (::stat(file.c_str(), &status) == 0) own_files_.insert({status.st_dev, status.st_ino});
    }
  }

  // `stored_path` holds the stored names of the directories above;
  // `host_path` the path below the input directory, "/" after each name.
  void scan(const fs::path& directory, std::vector<std::string> stored_path, const std::string& host_path = "") {
    std::error_code error;
    // The error_code overloads turn an unreadable directory into one problem instead of an
    // exception, so the rest of the tree is still scanned.
    fs::directory_iterator it(directory, error);
    if (error) return problem(directory, "cannot be read: " + error.message());
    std::map<std::string, fs::path> stored_names;  // to find names that are one on DOS
    std::vector<fs::directory_entry> children;
    // All children are read before any is handled so that they can be sorted; sorting by path
    // makes problems, warnings and recursion come in the same order on every run.
    for (; it != fs::directory_iterator(); it.increment(error)) children.push_back(*it);
    if (error) return problem(directory, "cannot be read: " + error.message());
    std::sort(children.begin(), children.end());
    // The top directory, with an empty stored_path, is exempt; an empty subdirectory is only a
    // warning, since an archive has no entry for it.
    if (children.empty() && !stored_path.empty())
      report_warning(directory.string() + ": empty directory not stored (an archive holds only files)");

    for (const fs::directory_entry& child : children) {
      const std::string name = child.path().filename().string();
      // Patterns see the host spelling below the input directory, e.g. "data/intro.snd"; an
      // excluded directory is never scanned, so everything in it is dropped with it.
      if (has_patterns_ && excluded_.picks(host_path + name)) continue;
      if (const auto name_problem = dos_name_problem(name)) {
        problem(child.path(), *name_problem);
        continue;
      }
      // Collisions are checked per directory on the upper-cased name and before stat, so a file
      // and a directory whose names differ only in case clash too; the first in sorted order is
      // kept and the later one is named as the problem.
      const std::string stored = dos_upper(name);
      if (const auto [other, fresh] = stored_names.emplace(stored, child.path()); !fresh) {
        problem(child.path(), "has the same DOS name as " + other->second.string());
        continue;
      }
      struct stat status {};
      // stat follows symbolic links, so a link is stored as what it points to, and a dangling one
      // fails here.
      if (::stat(child.path().c_str(), &status) != 0) {
        problem(child.path(), "cannot be read (a broken symbolic link?)");
      } else if (S_ISDIR(status.st_mode)) {
        // stored_path holds two names only inside a second-level directory, so this child would be
        // a third level.
        if (stored_path.size() == MAX_SUBDIRECTORY_LEVELS) {
          problem(child.path(), "is a third level of subdirectories; an archive holds two levels");
          continue;
        }
        // The copy keeps this loop's stored_path unchanged for the siblings that follow.
        std::vector<std::string> below = stored_path;
        below.push_back(stored);
        scan(child.path(), below, host_path + name + "/");
      } else if (!S_ISREG(status.st_mode)) {
        problem(child.path(), "is not a regular file or directory");
      } else if (static_cast<std::uint64_t>(status.st_size) > LARGEST_FILE) {
        problem(child.path(), "is larger than an archive entry can be (4 GB)");
      } else if (own_files_.contains({status.st_dev, status.st_ino})) {
        report_warning(child.path().string() + ": not stored: it is the archive being written, or one of its volumes");
      } else {
        add_file(child.path(), stored, stored_path, status);
      }
    }
  }

  std::vector<InputFile> files;

 private:
  void problem(const fs::path& path, const std::string& text) {
    problems_.push_back(path.string() + ": " + text);
  }

  // Builds the entry from the stat already taken; subdirectory_1 and subdirectory_2 stay empty for
  // files at the levels above.
  void add_file(const fs::path& path, const std::string& stored, const std::vector<std::string>& stored_path,
                const struct stat& status) {
    InputFile file;
    file.host_path = path;
    file.name = stored;
    if (!stored_path.empty()) file.subdirectory_1 = stored_path[0];
    if (stored_path.size() > 1) file.subdirectory_2 = stored_path[1];
    // A time outside the DOS range is clamped and stored anyway: a warning, not a problem.
    const StampFromHost stamp = dos_stamp_from_local_time(status.st_mtime);
    if (stamp.clamped)
      report_warning(path.string() + ": modification time outside 1980 to 2107; stored as " +
                     stamp_date_text(stamp.stamp) + " " + stamp_time_text(stamp.stamp));
    file.stamp = stamp.stamp;
    file.size = static_cast<std::uint64_t>(status.st_size);
    files.push_back(std::move(file));
  }

  EntrySelection excluded_;
  bool has_patterns_;
  std::set<std::pair<dev_t, ino_t>> own_files_;
  // Refers to the caller's vector, which must outlive the scanner.
  std::vector<std::string>& problems_;
};

}  // namespace

std::vector<InputFile> scan_input_tree(const fs::path& input_directory, const InputExclusions& exclusions,
                                       std::vector<std::string>& problems) {
  struct stat status {};
  // errno still holds the reason from the stat that just failed.
  if (::stat(input_directory.c_str(), &status) != 0)
    throw file_error(input_directory.string(), std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) throw file_error(input_directory.string(), "is not a directory");
  TreeScanner scanner(exclusions, problems);
  // An empty stored_path marks the top directory.
  scanner.scan(input_directory, {});
  // Empty names sort first, so top-level files lead: ("", "", "README.TXT") comes before ("DATA",
  // "", "A.DAT"), which comes before ("DATA", "SUB", "B.DAT").
  std::sort(scanner.files.begin(), scanner.files.end(), [](const InputFile& a, const InputFile& b) {
    return std::tie(a.subdirectory_1, a.subdirectory_2, a.name) <
           std::tie(b.subdirectory_1, b.subdirectory_2, b.name);
  });
  return std::move(scanner.files);
}

}  // namespace pellarc
