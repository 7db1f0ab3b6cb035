// Volume files on the host: the first where it was named, the later ones
// beside it by the naming rule, whatever their letter case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "pellarc/archive_writer.h"
#include "pellarc/later_volume.h"
#include "pellarc/tool_error.h"
#include "pellarc/volume_files.h"
#include "pellarc/regular_file.h"
#include "platform/host_names.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

// errno is read when this runs, so it must be built right after the failing call, before any other
// call can change errno, as read_at does.
std::string system_problem(const std::string& what) { return what + ": " + std::strerror(errno); }

// A volume file at hand: a regular file with at least one byte.
bool is_usable_volume(const fs::path& path) {
  // stat follows symbolic links, and a file of zero bytes does not count as a volume, so an empty
  // file of the right name is passed over like a missing one.
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

// The file of that name beside it, its letter case ignored as the
// installer ignores it; the exact spelling first.
std::optional<fs::path> find_ignoring_case(const fs::path& expected) {
  // The exact spelling is tried first, so the directory is read only when that spelling is missing
  // or unusable.
  if (is_usable_volume(expected)) return expected;
  // A bare name such as GAME.P02 has no parent path, so the current directory is searched.
  const fs::path directory = expected.has_parent_path() ? expected.parent_path() : fs::path(".");
  const std::string wanted = expected.filename().string();
  std::error_code error;
  // An error opening or advancing the iterator ends the search with nullopt, not an exception;
  // entries come in the directory's own order, so of two names differing only in case, the first
  // listed wins.
  for (fs::directory_iterator it(directory, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (pinstall::equal_host_names_ignoring_case(it->path().filename().c_str(), wanted.c_str()) &&
        is_usable_volume(it->path()))
      return it->path();
  }
  return std::nullopt;
}

class HostVolumeFile : public VolumeFile {
 public:
  // The object owns the descriptor and closes it in the destructor, which is why copying is
  // deleted: two copies would close one descriptor twice.
  HostVolumeFile(fs::path path, int number) : path_(std::move(path)), number_(number) {
    const RegularFile file = open_regular_file(path_.string());
    fd_ = file.fd;
    length_ = file.length;
  }
  ~HostVolumeFile() override { ::close(fd_); }
  HostVolumeFile(const HostVolumeFile&) = delete;
  HostVolumeFile& operator=(const HostVolumeFile&) = delete;

  std::uint64_t length() const override { return length_; }

  // pread may return fewer bytes than asked, and 0 at end of file; that count is handed back as it
  // is.
  std::size_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
    if (got < 0)
      throw file_error(path_.string(), system_problem("cannot be read (volume " + std::to_string(number_) + ")"));
    return static_cast<std::size_t>(got);
  }

  std::string short_name() const override { return path_.filename().string(); }

 private:
  fs::path path_;
  int number_;
  int fd_ = -1;
  std::uint64_t length_ = 0;
};

class HostVolumeFiles : public VolumeFiles {
 public:
  explicit HostVolumeFiles(const fs::path& first_volume)
      : first_name_(first_volume.string()), found_{first_volume} {}

  const std::string& first_name() const override { return first_name_; }

  std::unique_ptr<VolumeFile> open_volume(int number) override {
    // Volume numbers start at 1, so volume 1 is found_[0], the path given to the constructor, and
    // is never looked up by the naming rule.
    const auto index = static_cast<std::size_t>(number) - 1;
    // A volume found once is reopened at the remembered path without searching the directory
    // again.
    if (index < found_.size() && !found_[index].empty()) return std::make_unique<HostVolumeFile>(found_[index], number);
    const std::optional<fs::path> path = find_ignoring_case(volume_file_name(first_name_, number));
    if (!path) return nullptr;
    // Resizing leaves empty paths for volumes not yet looked for; the empty() test above treats
    // them as unknown.
    if (found_.size() <= index) found_.resize(index + 1);
    found_[index] = *path;
    return std::make_unique<HostVolumeFile>(*path, number);
  }

  std::string where_expected(int number) const override {
    return fs::path(volume_file_name(first_name_, number)).filename().string() + " beside it";
  }

  // found_ holds the first volume from construction on, so front() is always there.
  void throw_if_later_volume() const override { pellarc::throw_if_later_volume(found_.front()); }

 private:
  std::string first_name_;
  std::vector<fs::path> found_;  // of the volumes found, by number - 1
};

}  // namespace

std::unique_ptr<VolumeFiles> host_volume_files(const fs::path& first_volume) {
  return std::make_unique<HostVolumeFiles>(first_volume);
}

}  // namespace pellarc
