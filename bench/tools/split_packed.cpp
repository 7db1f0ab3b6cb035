// Writes each compressed entry of an archive as a file of its own in the
// classic packed-file layout (the unpacked size as 4 bytes, least
// significant first, then the packed bits), named as the entry, so that a
// standalone decoder can be timed on exactly the bytes the installer reads.
//
//   split_packed ARCHIVE DIRECTORY
//
// Prints the names written, one a line, in the archive's order.
#include <cstdio>
#include <string>

#include "packed_entries.h"

namespace {

// Names come from the archive: only plain names stay in DIRECTORY.
bool plain_name(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

bool write_entry(const std::string& path, const bench::PackedEntry& entry) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  unsigned char size[4];
  for (unsigned k = 0; k < 4; ++k) size[k] = static_cast<unsigned char>(entry.unpacked_size >> (8 * k));
  bool good = std::fwrite(size, 1, 4, file) == 4 &&
              std::fwrite(entry.packed.data(), 1, entry.packed.size(), file) == entry.packed.size();
  good = std::fclose(file) == 0 && good;
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: split_packed ARCHIVE DIRECTORY\n");
    return 2;
  }
  const auto entries = bench::compressed_entries(bench::read_whole(argv[1]));
  if (entries.empty()) {
    std::fprintf(stderr, "split_packed: no compressed entries in %s\n", argv[1]);
    return 1;
  }
  for (const bench::PackedEntry& entry : entries) {
    if (!plain_name(entry.name)) {
      std::fprintf(stderr, "split_packed: entry name not plain: %s\n", entry.name.c_str());
      return 1;
    }
    if (!write_entry(std::string(argv[2]) + "/" + entry.name, entry)) {
      std::fprintf(stderr, "split_packed: cannot write %s\n", entry.name.c_str());
      return 1;
    }
    std::printf("%s\n", entry.name.c_str());
  }
  return 0;
}
