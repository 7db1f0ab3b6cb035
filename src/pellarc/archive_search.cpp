/*
 * Scans a file block by block for the archive magic and hands each place where archive_at finds a
 * plausible archive to a callback, in rising offset order. HostFile gives a host path the
 * VolumeFile reads the scan needs. archive_at reads each candidate's header, ProductInfo and first
 * entry records straight from the file, not from the block, so a candidate near a block's end is
 * still checked in full.
 */
#include "pellarc/archive_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "pellarc/archive_writer.h"
#include "pellarc/entry_records.h"
#include "pellarc/tool_error.h"
#include "pellarc/regular_file.h"

namespace pellarc {
namespace {

constexpr std::size_t BLOCK_SIZE = 1 << 20;
constexpr std::size_t MAGIC_SIZE = pinstall::ARCHIVE_MAGIC.size();
constexpr std::size_t HEAD_SIZE = pinstall::ARCHIVE_HEADER_SIZE + pinstall::PRODUCT_INFO_SIZE;

// A host file, opened without blocking on a FIFO and refused unless it is
// a regular file.
class HostFile final : public VolumeFile {
 public:
  explicit HostFile(const std::filesystem::path& file) : name_(file.string()) {
    const RegularFile opened = open_regular_file(name_);
    fd_ = opened.fd;
    length_ = opened.length;
  }
  ~HostFile() override { ::close(fd_); }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  std::uint64_t length() const override { return length_; }
  // Loops until all count bytes are in, retrying on EINTR; a short count means the end of the
  // file, and any other error throws.
  std::size_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw file_error(name_, std::string("cannot be read: ") + std::strerror(errno));
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }
  std::string short_name() const override { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t length_ = 0;
};

// The archive whose magic stands at `offset`, when its records are
// plausible.
std::optional<FoundArchive> archive_at(VolumeFile& file, std::uint64_t offset) {
  std::array<std::uint8_t, HEAD_SIZE> head{};
  // A magic too near the file's end to hold both the header and the ProductInfo is not taken.
  if (file.read_at(offset, head.data(), head.size()) < head.size()) return std::nullopt;
  FoundArchive archive;
  archive.offset = offset;
  archive.header = pinstall::parse_archive_header(head.data());
  if (archive.header.format_version < pinstall::FIRST_FORMAT_VERSION) return std::nullopt;
  archive.product = pinstall::parse_product_info(head.data() + pinstall::ARCHIVE_HEADER_SIZE);
  // With no entries there are no records to check, so the header and ProductInfo alone decide.
  if (archive.header.entry_count == 0) return archive;
  const std::uint64_t first_entry = offset + first_entry_offset(archive.header.format_version);
  std::array<std::uint8_t, ENTRY_RECORDS_BYTES> records{};
  const std::size_t got = file.read_at(first_entry, records.data(), records.size());
  // An archive cut into volumes may continue in the next file.
  if (got < records.size()) return archive.product.volume_count > 1 ? std::optional(archive) : std::nullopt;
  if (!are_sound_records(parse_entry_records(records.data()))) return std::nullopt;
  return archive;
}

}  // namespace

void search_archives(const std::filesystem::path& path, const std::function<void(const FoundArchive&)>& found) {
  HostFile file(path);
  search_archives(file, found);
}

void search_archives(VolumeFile& file, const std::function<void(const FoundArchive&)>& found) {
  // If the magic were 4 bytes, after a first read of bytes 0 to 1,048,575 the next read lands
  // behind 3 carried bytes, block_start is 1,048,573, and a magic starting at 1,048,574 is found
  // at index 1.
  std::vector<std::uint8_t> block(BLOCK_SIZE + MAGIC_SIZE - 1);
  // Each block starts with the last MAGIC_SIZE - 1 bytes of the one before,
  // so that a magic across two blocks is seen.
  std::size_t carried = 0;
  for (std::uint64_t offset = 0; offset < file.length();) {
    const std::size_t got = file.read_at(offset, block.data() + carried, BLOCK_SIZE);
    // A file that shrinks while it is scanned ends the scan at the bytes read so far.
    if (got == 0) break;
    const std::size_t size = carried + got;
    const std::uint64_t block_start = offset - carried;
    // at moves one byte past each match, so overlapping magics are all tried.
    for (auto at = block.begin(); (at = std::search(at, block.begin() + static_cast<std::ptrdiff_t>(size),
                                                    pinstall::ARCHIVE_MAGIC.begin(),
                                                    pinstall::ARCHIVE_MAGIC.end())) !=
                                  block.begin() + static_cast<std::ptrdiff_t>(size);
         ++at) {
      const std::uint64_t candidate = block_start + static_cast<std::uint64_t>(at - block.begin());
      if (const std::optional<FoundArchive> archive = archive_at(file, candidate)) found(*archive);
    }
    // Fewer than MAGIC_SIZE carried bytes can never hold a whole magic, so no place is reported
    // twice; a read shorter than that is carried whole.
    carried = std::min<std::size_t>(MAGIC_SIZE - 1, size);
    std::memmove(block.data(), block.data() + size - carried, carried);
    offset += got;
  }
}

}  // namespace pellarc
