// The FAT volume reader on arbitrary image bytes: mount, list every
// directory (to a bounded depth and count), find each listed name again,
// and read every file whole and from its middle. The reader must never ask
// for a byte outside the image, never hand out more than a file's length,
// and always come back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "media/fat_volume.h"

namespace {

// Ends the process with a message when `condition` is false: libFuzzer
// records the input as a crash. (The target needs nothing else of the
// installer's fuzz support, so it links the media library alone.)
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

constexpr int MAX_DEPTH = 6;
constexpr int MAX_ENTRIES = 2000;
constexpr std::size_t READ_PIECE = 1500;

class InputImage : public media::ImageBytes {
 public:
  InputImage(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool read_at(std::uint64_t offset, void* out, std::size_t count) override {
    require(offset <= size_ && count <= size_ - offset, "the reader asked for bytes outside the image");
    std::memcpy(out, data_ + offset, count);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

void read_file(media::FatVolume& volume, const media::FatEntry& entry) {
  static std::uint8_t piece[READ_PIECE];
  media::FatFile file;
  require(volume.open_file(entry, file), "a listed file did not open");
  std::uint64_t total = 0;
  for (std::size_t got; (got = volume.read(file, piece, sizeof piece)) > 0;) {
    total += got;
    require(total <= entry.size && file.position == total, "read past the file's length");
  }
  require(total == entry.size || file.damaged, "a short read without damage");
  if (volume.seek(file, entry.size / 2)) {
    const std::size_t got = volume.read(file, piece, sizeof piece);
    require(got <= entry.size - entry.size / 2, "read past the file's length after a seek");
  }
}

// A listed name that a path can spell: find must give an entry of it.
bool spellable(const char* name) {
  const std::size_t length = std::strlen(name);
  return length > 0 && name[length - 1] != '.' && std::strpbrk(name, "/\\") == nullptr;
}

void walk(media::FatVolume& volume, const std::string& path, int depth, int& entries) {
  media::DirectoryCursor cursor;
  if (!volume.open_directory(path, cursor)) return;
  media::FatEntry entry;
  while (entries < MAX_ENTRIES && volume.next_entry(cursor, entry)) {
    ++entries;
    const std::string child = path.empty() ? entry.name : path + "\\" + entry.name;
    if (spellable(entry.name)) {
      media::FatEntry found;
      require(volume.find(child, found), "a listed name was not found");
    }
    if (!entry.is_directory()) {
      read_file(volume, entry);
    } else if (depth < MAX_DEPTH) {
      walk(volume, child, depth + 1, entries);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto volume = std::make_unique<media::FatVolume>();
  InputImage image(data, size);
  if (!volume->mount(image)) return 0;
  // The walk first, so that the FAT is read where a chain first needs it.
  int entries = 0;
  walk(*volume, "", 0, entries);
  const media::FreeSpace space = volume->free_space();
  require(space.free_clusters <= space.total_clusters, "more free clusters than clusters");
  volume->unmount();
  return 0;
}
