// Reading archives where they lie on diskette images: the host image
// files, the set with one image mounted at a time, and the volume files
// found on it.
#include "pellarc/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "media/dos_letter_case.h"
#include "media/fat_volume.h"
#include "media/image_bytes.h"
#include "pellarc/archive_source.h"
#include "pellarc/archive_writer.h"
#include "pellarc/diagnostics.h"
#include "pellarc/later_volume.h"
#include "pellarc/text_convert.h"
#include "pellarc/tool_error.h"
#include "pellarc/regular_file.h"

namespace pellarc {
namespace {

// Bounds of the walk that looks for the archive on the first image: a DOS
// path has at most 64 characters, so no sound directory tree is deeper,
// and a damaged one whose directories lead back to each other still ends.
constexpr int MAX_DIRECTORY_DEPTH = 32;
constexpr std::size_t MAX_DIRECTORIES = 4096;
constexpr std::size_t VOLUME_DIGITS = 3;

// An image file on the host, read with pread.
class HostImage final : public media::ImageBytes {
 public:
  explicit HostImage(const std::string& path) {
    const RegularFile file = open_regular_file(path, "is not a regular file, so not a diskette image");
    fd_ = file.fd;
    size_ = file.length;
  }
  ~HostImage() { ::close(fd_); }
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, void* out, std::size_t count) override {
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

// The images of the set, one of them open and mounted at a time as a
// diskette is in a drive.
class ImageSet {
 public:
  explicit ImageSet(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  std::size_t size() const { return paths_.size(); }
  const std::string& path(std::size_t index) const { return paths_[index]; }
  // Counts mounts, so that an open file can tell its volume was let go
  // and mounted again since it last read.
  std::uint64_t generation() const { return generation_; }

  // The volume of image `index`, mounted; ToolError naming the image when
  // it cannot be opened or holds no sound FAT file system.
  media::FatVolume& mount(std::size_t index) {
    if (index == mounted_) return *volume_;
    if (!volume_) volume_ = std::make_unique<media::FatVolume>();
    volume_->unmount();
    image_.reset();
    mounted_ = NONE;
    image_ = std::make_unique<HostImage>(paths_[index]);
    if (!volume_->mount(*image_))
      throw file_error(paths_[index],
                       "is not a diskette image that can be read: no sound FAT12 or FAT16 boot sector "
                       "(damaged, or an image of another kind)");
    mounted_ = index;
    ++generation_;
    return *volume_;
  }

  // The first image of the set (in order) with a file at `dos_path`.
  std::optional<std::pair<std::size_t, media::FatEntry>> find_file(const std::string& dos_path, bool empty_counts) {
    for (std::size_t index = 0; index < paths_.size(); ++index) {
      media::FatEntry entry{};
      if (mount(index).find(dos_path, entry) && !entry.is_directory() && (empty_counts || entry.size > 0))
        return std::make_pair(index, entry);
    }
    return std::nullopt;
  }

  // "DISK1.IMG:\SUB\GAME.PLC", for messages.
  std::string label(std::size_t index, const std::string& dos_path) const {
    return paths_[index] + ":\\" + archive_text(dos_path);
  }

  // "DISK1.IMG" or "DISK1.IMG, DISK2.IMG or DISK3.IMG".
  std::string names() const {
    std::string text;
    for (std::size_t index = 0; index < paths_.size(); ++index)
      text += (index == 0 ? "" : index + 1 == paths_.size() ? " or " : ", ") + paths_[index];
    return text;
  }

 private:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  std::vector<std::string> paths_;
  std::unique_ptr<HostImage> image_;
  std::unique_ptr<media::FatVolume> volume_;  // large (its FAT buffer): on the heap
  std::size_t mounted_ = NONE;
  std::uint64_t generation_ = 0;
};

namespace {

// A file on an image, read through the FAT reader where it lies.
class ImageVolumeFile : public VolumeFile {
 public:
  ImageVolumeFile(std::shared_ptr<ImageSet> set, std::size_t image, const media::FatEntry& entry, std::string dos_path)
      : set_(std::move(set)), image_(image), entry_(entry), label_(set_->label(image, dos_path)) {}

  std::uint64_t length() const override { return entry_.size; }

  std::size_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    if (offset >= entry_.size) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, entry_.size - offset));
    media::FatVolume& volume = set_->mount(image_);
    if (generation_ != set_->generation()) {
      if (!volume.open_file(entry_, file_)) throw damaged();
      generation_ = set_->generation();
    }
    if (file_.position != offset && !volume.seek(file_, static_cast<std::uint32_t>(offset))) throw damaged();
    const std::size_t got = volume.read(file_, out, wanted);
    if (got < wanted) throw damaged();
    return got;
  }

  std::string short_name() const override { return label_; }

 private:
  ToolError damaged() const {
    return file_error(label_, "cannot be read: the image is damaged (the file's clusters end before its " +
                                  std::to_string(entry_.size) + " bytes, or lie outside the image)");
  }

  std::shared_ptr<ImageSet> set_;
  std::size_t image_;
  media::FatEntry entry_;
  std::string label_;
  media::FatFile file_{};
  std::uint64_t generation_ = 0;  // 0: not opened yet (mounts count from 1)
};

// The volume files of an archive on the set.
class ImageVolumeFiles : public VolumeFiles {
 public:
  // `dos_path`: code page 437, `\` between components, none leading.
  ImageVolumeFiles(std::shared_ptr<ImageSet> set, std::string dos_path, const std::string& as_named)
      : set_(std::move(set)), dos_path_(std::move(dos_path)) {
    const auto first = set_->find_file(dos_path_, true);
    if (!first) throw file_error(as_named, "is not a file on " + set_->names());
    found_.push_back(Found{first->first, first->second});
    first_name_ = set_->label(first->first, dos_path_);
  }

  const std::string& first_name() const override { return first_name_; }

  std::unique_ptr<VolumeFile> open_volume(int number) override {
    const auto index = static_cast<std::size_t>(number) - 1;
    const std::string path = number == 1 ? dos_path_ : volume_file_name(dos_path_, number);
    if (index >= found_.size() || !found_[index]) {
      const auto found = set_->find_file(path, false);
      if (!found) return nullptr;
      if (found_.size() <= index) found_.resize(index + 1);
      found_[index] = Found{found->first, found->second};
    }
    return std::make_unique<ImageVolumeFile>(set_, found_[index]->image, found_[index]->entry, path);
  }

  std::string where_expected(int number) const override {
    std::string where = "\\";  // appended: g++ 12 warns falsely (-Wrestrict) on "\\" + text
    return where.append(archive_text(volume_file_name(dos_path_, number))).append(" on ").append(set_->names());
  }

  // The first volume is looked for as on the host: in the same directory
  // (of any image of the set), the same name but for its last three
  // characters, which are not digits, and holding an archive.
  void throw_if_later_volume() const override {
    if (dos_path_.size() <= VOLUME_DIGITS) return;
    const std::string digits = dos_path_.substr(dos_path_.size() - VOLUME_DIGITS);
    if (!all_digits(digits)) return;
    const int number = std::stoi(digits);
    if (number < 2) return;
    const std::string volume = first_name_ + ": is volume " + std::to_string(number) + " of an archive";
    if (const std::optional<std::string> first = first_volume_beside()) {
      const auto found = set_->find_file(*first, true);
      const std::string label = set_->label(found->first, *first);
      throw LaterVolumeError(volume + "; its first volume is " + label + ": name that one", *first, label);
    }
    throw LaterVolumeError(volume + "; name its first volume", {});
  }

 private:
  struct Found {
    std::size_t image;
    media::FatEntry entry;
  };

  static bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // The DOS path of the first volume of the archive whose later volume
  // this is, searched on every image in the set's order.
  std::optional<std::string> first_volume_beside() const {
    const std::size_t separator = dos_path_.rfind('\\');
    const std::string directory = separator == std::string::npos ? std::string() : dos_path_.substr(0, separator);
    const std::string name = separator == std::string::npos ? dos_path_ : dos_path_.substr(separator + 1);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - VOLUME_DIGITS);
    for (std::size_t index = 0; index < set_->size(); ++index) {
      std::vector<std::string> candidates;
      media::FatVolume& volume = set_->mount(index);
      media::DirectoryCursor cursor;
      if (!volume.open_directory(directory, cursor)) continue;
      media::FatEntry entry{};
      while (volume.next_entry(cursor, entry)) {
        const std::string_view candidate = entry.name;
        if (entry.is_directory() || candidate.size() != name.size() || !candidate.starts_with(stem) ||
            all_digits(candidate.substr(stem.size())))
          continue;
        candidates.push_back(directory.empty() ? std::string(candidate) : directory + "\\" + std::string(candidate));
      }
      for (const std::string& candidate : candidates)
        if (starts_with_archive(std::make_unique<ImageVolumeFiles>(set_, candidate, candidate))) return candidate;
    }
    return std::nullopt;
  }

  std::shared_ptr<ImageSet> set_;
  std::string dos_path_;
  std::string first_name_;
  std::vector<std::optional<Found>> found_;  // by volume number - 1
};

// The archive's path on the set as typed: a drive letter dropped, `/`
// read as `\`, code page 437 upper-cased as DOS stores names; empty when
// only a drive (or nothing) is left.
std::string dos_path_of(const std::string& archive) {
  std::string_view path = archive;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.remove_prefix(2);
  std::string problem;
  std::optional<std::string> converted = to_code_page_437(path, problem);
  if (!converted) throw file_error(archive, "cannot be a name on a diskette: " + problem);
  std::string dos_path = *converted;
  std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
  for (char& c : dos_path) c = static_cast<char>(media::dos_upper_case(static_cast<std::uint8_t>(c)));
  const std::size_t first = dos_path.find_first_not_of('\\');
  return first == std::string::npos ? std::string() : dos_path.substr(first);
}

// Every file with data on the mounted volume, directories walked in
// their own order, the files of a directory before its subdirectories.
void collect_files(media::FatVolume& volume, const std::string& directory, int depth, std::size_t& directories,
                   std::vector<std::string>& files) {
  media::DirectoryCursor cursor;
  if (++directories > MAX_DIRECTORIES || !volume.open_directory(directory, cursor)) return;
  std::vector<std::string> subdirectories;
  media::FatEntry entry{};
  while (volume.next_entry(cursor, entry)) {
    const std::string path = directory.empty() ? std::string(entry.name) : directory + "\\" + entry.name;
    if (entry.is_directory())
      subdirectories.push_back(path);
    else if (entry.size > 0)
      files.push_back(path);
  }
  if (depth >= MAX_DIRECTORY_DEPTH) return;
  for (const std::string& subdirectory : subdirectories)
    collect_files(volume, subdirectory, depth + 1, directories, files);
}

// The one archive on the first image, found by content.
std::unique_ptr<VolumeFiles> sole_archive(const std::shared_ptr<ImageSet>& set) {
  std::vector<std::string> files;
  std::size_t directories = 0;
  collect_files(set->mount(0), "", 0, directories, files);
  std::vector<std::string> archives;
  for (const std::string& file : files)
    if (starts_with_archive(std::make_unique<ImageVolumeFiles>(set, file, file))) archives.push_back(file);
  if (archives.empty())
    throw file_error(set->path(0), "holds no PELLARC archive (none of its files starts one); name the archive");
  if (archives.size() > 1) {
    std::string names;
    for (const std::string& archive : archives) names += (names.empty() ? "\\" : ", \\") + archive_text(archive);
    throw file_error(set->path(0), "holds " + std::to_string(archives.size()) + " archives (" + names +
                                       "); name the one to read");
  }
  return std::make_unique<ImageVolumeFiles>(set, archives.front(), archives.front());
}

}  // namespace

std::unique_ptr<VolumeFiles> archive_volume_files(const std::string& archive, const std::vector<std::string>& images) {
  if (images.empty()) return host_volume_files(archive);
  auto set = std::make_shared<ImageSet>(images);
  const std::string dos_path = dos_path_of(archive);
  if (dos_path.empty()) return sole_archive(set);
  return std::make_unique<ImageVolumeFiles>(set, dos_path, archive);
}

std::string dos_path_on_images(const std::string& named) { return dos_path_of(named); }

ImageSetFiles::ImageSetFiles(const std::vector<std::string>& images) : set_(std::make_shared<ImageSet>(images)) {}
ImageSetFiles::~ImageSetFiles() = default;

std::size_t ImageSetFiles::image_count() const { return set_->size(); }

std::unique_ptr<VolumeFile> ImageSetFiles::open(const std::string& name) {
  const std::string dos_path = dos_path_of(name);
  const auto found = dos_path.empty() ? std::nullopt : set_->find_file(dos_path, true);
  if (!found) throw file_error(name, "is not a file on " + set_->names());
  return std::make_unique<ImageVolumeFile>(set_, found->first, found->second, dos_path);
}

std::vector<std::unique_ptr<VolumeFile>> ImageSetFiles::files_on(std::size_t index) {
  media::FatVolume& volume = set_->mount(index);
  std::vector<std::string> paths;
  std::size_t directories = 0;
  collect_files(volume, "", 0, directories, paths);
  std::vector<std::unique_ptr<VolumeFile>> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    media::FatEntry entry{};
    if (set_->mount(index).find(path, entry))
      files.push_back(std::make_unique<ImageVolumeFile>(set_, index, entry, path));
  }
  return files;
}

}  // namespace pellarc
