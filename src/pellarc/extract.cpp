// pellarc extract: every entry becomes a file below the target directory,
// with its subdirectories and its date and time, without any dialogue.
//
// Safety as in the installer: every name field must be one plain
// component. Below the target directory nothing is followed through a
// symbolic link: subdirectories are opened with O_NOFOLLOW relative to
// their parent, and a file is written into a staged file beside its name
// (the installer's, staged_file.h) that takes the name only once it passed
// its checksum. So a damaged entry, or a run stopped by a signal, leaves no
// file behind, and an existing file is replaced only with --overwrite, and
// never when it is a symbolic link. Names are matched without regard to
// case, as on DOS (folded_names.h): an entry README.TXT is the existing
// readme.txt, refused or replaced, and DATA is merged into an existing data.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "pellarc/archive_checks.h"
#include "pellarc/archive_source.h"
#include "pellarc/diagnostics.h"
#include "pellarc/dos_names.h"
#include "pellarc/dos_stamp.h"
#include "pellarc/entry_data.h"
#include "pellarc/entry_patterns.h"
#include "pellarc/folded_names.h"
#include "pellarc/image_source.h"
#include "pellarc/progress_bar.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"
#include "platform/host_names.h"
#include "platform/staged_file.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

// A directory descriptor closed with its owner.
class Directory {
 public:
  explicit Directory(int fd = -1) : fd_(fd) {}
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }
  Directory(Directory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Directory& operator=(Directory&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes produced blocks into the temporary file and moves the bar on; the
// first write error is kept and later blocks are dropped.
class FileSink : public DataSink {
 public:
  FileSink(int fd, ProgressBar& bar) : fd_(fd), bar_(bar) {}
  void write(const std::uint8_t* bytes, std::size_t count) override {
    bar_.advance(count);
    while (count > 0 && error_ == 0) {
      const ssize_t written = ::write(fd_, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : ENOSPC;
        return;
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }
  int error() const { return error_; }

 private:
  int fd_;
  ProgressBar& bar_;
  int error_ = 0;
};

struct HostNames {
  std::string subdirectory_1, subdirectory_2, name;
  std::string relative_path() const {
    std::string path;
    for (const std::string* part : {&subdirectory_1, &subdirectory_2})
      if (!part->empty()) path += *part + "/";
    return path + name;
  }
};

class Extractor {
 public:
  Extractor(const ExtractOptions& options, ArchiveReader& reader)
      : options_(options), reader_(reader), bar_(reader.product().total_size) {
    std::error_code error;
    fs::create_directories(options.directory, error);
    root_ = Directory(::open(options.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_.fd() < 0)
      throw file_error(options.directory, "cannot be used: " + (error ? error.message() : std::strerror(errno)));
  }

  // Extracts the current entry; false (with its problems reported) when it
  // was not extracted.
  bool extract_entry() {
    const EntryRecords& entry = reader_.entry();
    if (const auto name_problem = entry_name_problem(entry)) return entry_failed({*name_problem});
    HostNames names = host_names(entry);
    if (options_.junk_paths) names.subdirectory_1.clear(), names.subdirectory_2.clear();
    std::optional<Directory> directory = open_parent(names);
    if (!directory) return false;
    names.name = folded_names_.spelling(directory->fd(), names.name);
    switch (existing_file(directory->fd(), names)) {
      case Existing::write:
        break;
      case Existing::skip:
        return true;
      case Existing::refuse:
        return false;
    }
    bar_.start_entry(names.relative_path());

    const int fd = pinstall::stage_file(directory->fd(), names.name.c_str());
    if (fd < 0) return host_call_failed(names.relative_path(), "cannot be created");
    FileSink sink(fd, bar_);
    EntryCheck check;
    try {
      check = read_entry_data(reader_, &sink);
    } catch (...) {
      pinstall::discard_staged_file();
      throw;
    }
    if (sink.error() != 0)
      check.problems.push_back(std::string("cannot be written: ") + std::strerror(sink.error()));
    const bool keep = check.problems.empty() || (options_.keep_damaged && check.data_read && sink.error() == 0);
    if (keep) {
      set_stamp(fd, entry);
      if (pinstall::commit_staged_file()) {
        folded_names_.note_created(directory->fd(), names.name);
        if (!check.problems.empty()) kept_damaged(check.problems);
        return true;
      }
      check.problems.push_back(std::string("cannot be given its name: ") + std::strerror(errno));
    }
    pinstall::discard_staged_file();
    return entry_failed(check.problems);
  }

  void clear_progress() { bar_.clear(); }
  // Damage the reader went past, named between the progress bar's drawings.
  void report_damage(const std::string& message) {
    bar_.clear();
    report_problem(message);
  }
  std::size_t damaged_entries_kept() const { return kept_damaged_; }

 private:
  HostNames host_names(const EntryRecords& entry) const {
    HostNames names{pinstall::dos_name_to_host(entry.info.subdirectory_1.view()),
                    pinstall::dos_name_to_host(entry.info.subdirectory_2.view()),
                    pinstall::dos_name_to_host(entry.header.name.view())};
    if (options_.lowercase)
      for (std::string* part : {&names.subdirectory_1, &names.subdirectory_2, &names.name})
        *part = ascii_lower(*part);
    return names;
  }

  // The directory the file goes into, its subdirectories made as needed
  // and never reached through a symbolic link. A subdirectory that exists
  // in another letter case is used under its name, which `names` takes.
  std::optional<Directory> open_parent(HostNames& names) {
    Directory current(::dup(root_.fd()));
    std::string path;
    for (std::string* part : {&names.subdirectory_1, &names.subdirectory_2}) {
      if (part->empty()) continue;
      *part = folded_names_.spelling(current.fd(), *part);
      path += *part;
      if (::mkdirat(current.fd(), part->c_str(), 0777) == 0) {
        folded_names_.note_created(current.fd(), *part);
      } else if (errno != EEXIST) {
        host_call_failed(path, "cannot be created");
        return std::nullopt;
      }
      Directory below(::openat(current.fd(), part->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (below.fd() < 0) {
        host_failed(path, "is not a directory (or is a symbolic link, which is not followed)");
        return std::nullopt;
      }
      current = std::move(below);
      path += "/";
    }
    return current;
  }

  enum class Existing { write, skip, refuse };

  // What to do about a node already at the file's name.
  Existing existing_file(int directory, const HostNames& names) {
    struct stat status {};
    if (::fstatat(directory, names.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return Existing::write;
    if (options_.no_overwrite) return Existing::skip;
    const std::string path = names.relative_path();
    if (S_ISLNK(status.st_mode))
      host_failed(path, "is a symbolic link; it is not written through or replaced");
    else if (S_ISDIR(status.st_mode))
      host_failed(path, "is a directory");
    else if (!options_.overwrite)
      host_failed(path, "exists; --overwrite replaces it, --no-overwrite skips it");
    else
      return Existing::write;
    return Existing::refuse;
  }

  void set_stamp(int fd, const EntryRecords& entry) const {
    if (options_.timestamps == "none") return;
    const StampZone zone = options_.timestamps == "utc" ? StampZone::utc : StampZone::local;
    // An impossible stamp leaves the file's time alone, as the installer does.
    const std::optional<std::time_t> time = host_time_of({entry.info.file_time, entry.info.file_date}, zone);
    if (!time) return;
    const struct timespec times[2] = {{*time, 0}, {*time, 0}};
    ::futimens(fd, times);
  }

  // --keep-damaged: the file holds what its data gave; each problem is a
  // warning.
  void kept_damaged(const std::vector<std::string>& problems) {
    bar_.clear();
    for (const std::string& problem : problems)
      report_warning(reader_.name() + ": " + entry_label(reader_.entry()) + ": " + problem + "; kept as it is");
    ++kept_damaged_;
  }

  bool entry_failed(const std::vector<std::string>& problems) {
    bar_.clear();
    for (const std::string& problem : problems)
      report_problem(reader_.name() + ": " + entry_label(reader_.entry()) + ": " + problem);
    return false;
  }

  // A problem with a host file, named by its path.
  bool host_failed(const std::string& relative_path, const std::string& problem) {
    bar_.clear();
    report_problem((fs::path(options_.directory) / relative_path).string() + ": " + problem);
    return false;
  }
  // The same for a failed system call, with the reason from errno.
  bool host_call_failed(const std::string& relative_path, const std::string& what) {
    return host_failed(relative_path, what + " (" + std::strerror(errno) + ")");
  }

  const ExtractOptions& options_;
  ArchiveReader& reader_;
  ProgressBar bar_;
  Directory root_;
  FoldedNames folded_names_;
  std::size_t kept_damaged_ = 0;
};

}  // namespace

int run_extract(const ExtractOptions& options) {
  ArchiveReader reader(archive_volume_files(options.archive, options.images));
  Extractor extractor(options, reader);
  reader.on_damage([&extractor](const std::string& message) { extractor.report_damage(message); });
  EntrySelection selection(options.patterns);
  const std::size_t entry_count = reader.header().entry_count;
  std::size_t done = 0;
  std::size_t failed = 0;
  try {
    while (reader.next_entry()) {
      if (selection.picks(entry_path_text(reader.entry())) && !extractor.extract_entry()) ++failed;
      ++done;
    }
  } catch (const ToolError& error) {
    extractor.clear_progress();
    report_problem(error.what());
    report_problem(count_of(failed + entry_count - done, "entry", "entries") +
                   " not extracted; the archive could not be read further");
    return EXIT_FAILURE_STATUS;
  }
  extractor.clear_progress();
  failed += reader.lost_entries();
  int status = finish_with_summary(failed, "entry was", "entries were", "not extracted");
  if (extractor.damaged_entries_kept() > 0)
    status = finish_with_summary(extractor.damaged_entries_kept(), "damaged entry was", "damaged entries were",
                                 "kept (--keep-damaged)");
  if (report_missing_entries(reader) || reader.damage_count() > 0) status = EXIT_FAILURE_STATUS;
  return report_unmatched_patterns(selection) ? EXIT_FAILURE_STATUS : status;
}

}  // namespace pellarc
