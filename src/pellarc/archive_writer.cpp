/*
 * Builds PELLARC archives in memory and writes them out as files. build_archive lays down the
 * ArchiveHeader, a ProductInfo whose sizes are computed from the entries, ProductNotes from
 * NOTES_FORMAT_VERSION on, then each entry's EntryHeader, EntryInfo, ChunkHeader and packed data.
 * EntrySpec overrides (packed payload, stored checksum, chunk magic and method) let those records
 * disagree with the data. mz_stub and elf_stub make minimal images for an archive to sit behind,
 * and self_extracting joins an image and an archive. cut_volumes stores the volume count and size
 * in ProductInfo and splits image plus archive into volume files, which write_volumes writes under
 * names derived from the first.
 */
#include "pellarc/archive_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "archive/elf_image.h"
#include "codec/checksum.h"
#include "codec/lzhuf_encoder.h"

namespace pellarc {
namespace {

// Each entry's size is rounded up to these units for the space-needed fields: a 2100-byte entry
// counts 3072 bytes with small clusters and 4096 with large ones.
constexpr std::uint32_t SMALL_CLUSTER = 1024;
constexpr std::uint32_t LARGE_CLUSTER = 2048;
constexpr std::size_t MZ_PAGE = 512;
constexpr std::size_t MZ_HEADER_USED = 6;  // signature, last-page bytes, pages
constexpr std::size_t MAX_VOLUMES = 255;   // volume_count is one byte

// Guards every 32-bit record field, throwing length_error with `what` in the message rather than
// truncating.
std::uint32_t checked_u32(std::uint64_t value, const char* what) {
  if (value > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error(std::string(what) + " does not fit in 32 bits");
  return static_cast<std::uint32_t>(value);
}

// For example, size 1500 with unit 1024 gives (1500 + 1023) / 1024 * 1024 = 2048; a size of 0
// stays 0.
std::uint64_t round_up(std::uint64_t size, std::uint32_t unit) {
  return (size + unit - 1) / unit * unit;
}

void append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Appends a record of `size` bytes written by `store`.
template <class Record, class Store>
void append_record(Bytes& out, const Record& record, std::size_t size, Store store) {
  // resize zero-fills the record's bytes, then `store` writes the record in place; `size` must
  // match what `store` writes.
  const std::size_t at = out.size();
  out.resize(at + size);
  store(record, out.data() + at);
}

// A supplied packed payload is used as it is, whatever the method; otherwise LZHUF data is encoded
// and every other method stores the data unpacked.
Bytes packed_data(const EntrySpec& entry) {
  if (entry.packed_payload) return *entry.packed_payload;
  if (entry.method == pinstall::METHOD_LZHUF) return lzhuf_encode(entry.data);
  return entry.data;
}

std::uint16_t checksum_of(const Bytes& data) {
  pinstall::init_crc_table();  // idempotent; the tool may not have run it yet
  return pinstall::crc_block(pinstall::CRC_INITIAL, data.data(), data.size());
}

void append_entry(Bytes& out, const EntrySpec& entry) {
  const Bytes packed = packed_data(entry);
  const std::uint32_t unpacked_size = checked_u32(entry.data.size(), "an entry's size");

  pinstall::EntryHeader header;
  put_text(header.name, entry.name);
  // Checked against 32 bits, so an archive that grows past 4 GiB throws here; the offset counts
  // from the ArchiveHeader, not from any image placed in front.
  header.chunk_offset = checked_u32(out.size() + pinstall::ENTRY_RECORDS_SIZE, "the archive");
  // The packed size counts the ChunkHeader as well as the packed bytes; the sum is widened to 64
  // bits so it cannot wrap before the check.
  header.packed_size =
      checked_u32(pinstall::CHUNK_HEADER_SIZE + std::uint64_t{packed.size()}, "an entry's packed size");
  header.unpacked_size = unpacked_size;
  header.method = entry.method;

  pinstall::EntryInfo info;
  info.file_time = entry.file_time;
  info.file_date = entry.file_date;
  // The default checksum is the CRC of the unpacked data, not of the packed bytes.
  info.checksum = entry.stored_checksum.value_or(checksum_of(entry.data));
  put_text(info.subdirectory_1, entry.subdirectory_1);
  put_text(info.subdirectory_2, entry.subdirectory_2);

  pinstall::ChunkHeader chunk;
  chunk.magic = entry.chunk_magic.value_or(pinstall::CHUNK_MAGIC);
  chunk.unpacked_size = unpacked_size;
  chunk.method = entry.chunk_method.value_or(entry.method);

  // The three records and the packed data follow each other with no gap, in this order.
  append_record(out, header, pinstall::ENTRY_HEADER_SIZE, pinstall::store_entry_header);
  append_record(out, info, pinstall::ENTRY_INFO_SIZE, pinstall::store_entry_info);
  append_record(out, chunk, pinstall::CHUNK_HEADER_SIZE, pinstall::store_chunk_header);
  append(out, packed);
}

// The ProductInfo with every value computed from the entries.
pinstall::ProductInfo completed_product(const ArchiveSpec& blueprint) {
  // Volume count 0 and SINGLE_FILE_VOLUME_SIZE describe a single-file archive; cut_volumes writes
  // the real values later.
  pinstall::ProductInfo product = blueprint.product;
  std::uint64_t total = 0, small = 0, large = 0;
  for (const EntrySpec& entry : blueprint.entries) {
    total += entry.data.size();
    small += round_up(entry.data.size(), SMALL_CLUSTER);
    large += round_up(entry.data.size(), LARGE_CLUSTER);
  }
  product.total_size = checked_u32(total, "the total size");
  product.space_needed_small_clusters = checked_u32(small, "the space needed");
  product.space_needed_large_clusters = checked_u32(large, "the space needed");
  product.volume_count = 0;
  product.volume_size = pinstall::SINGLE_FILE_VOLUME_SIZE;
  return product;
}

// Little-endian: the low 32 bits go first.
void put_u64(std::uint8_t* p, std::uint64_t value) {
  pinstall::store_u32(p, static_cast<std::uint32_t>(value));
  pinstall::store_u32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

// Lengths of the volume files cut from `whole_size` bytes.
std::vector<std::size_t> volume_lengths(std::size_t whole_size, const VolumeCut& cut) {
  std::vector<std::size_t> lengths;
  // With a fixed size, 2500 bytes cut at 1024 give 1024, 1024 and 452; an empty archive still
  // gives one volume of length 0.
  if (cut.volume_size > 0) {
    const auto size = static_cast<std::size_t>(cut.volume_size);
    for (std::size_t at = 0; at < whole_size; at += size) lengths.push_back(std::min(size, whole_size - at));
    if (lengths.empty()) lengths.push_back(0);
  } else {
    // Otherwise the given lengths are used for the leading volumes and the last one takes what
    // remains (possibly 0): {1000, 1000} of 2500 bytes gives 1000, 1000, 500.
    std::size_t used = 0;
    for (std::size_t length : cut.file_lengths) used += length;
    if (used > whole_size) throw std::invalid_argument("volume lengths exceed the archive");
    lengths = cut.file_lengths;
    lengths.push_back(whole_size - used);
  }
  if (lengths.size() > MAX_VOLUMES) throw std::invalid_argument("more than 255 volume files");
  return lengths;
}

}  // namespace

void throw_text_too_long(std::string_view text, std::size_t width) {
  throw std::length_error("\"" + std::string(text) + "\" does not fit a text field of " +
                          std::to_string(width) + " bytes");
}

// Must agree with the record order build_archive writes.
std::size_t first_entry_offset(std::uint16_t format_version) {
  std::size_t offset = pinstall::ARCHIVE_HEADER_SIZE + pinstall::PRODUCT_INFO_SIZE;
  if (format_version >= pinstall::NOTES_FORMAT_VERSION) offset += pinstall::PRODUCT_NOTES_SIZE;
  return offset;
}

Bytes build_archive(const ArchiveSpec& blueprint) {
  // entry_count is a 16-bit field.
  if (blueprint.entries.size() > std::numeric_limits<std::uint16_t>::max())
    throw std::length_error("more than 65535 entries");
  pinstall::ArchiveHeader header;
  header.magic = blueprint.magic;
  header.format_version = blueprint.format_version;
  header.entry_count = static_cast<std::uint16_t>(blueprint.entries.size());

  Bytes out;
  append_record(out, header, pinstall::ARCHIVE_HEADER_SIZE, pinstall::store_archive_header);
  append_record(out, completed_product(blueprint), pinstall::PRODUCT_INFO_SIZE,
                pinstall::store_product_info);
  if (blueprint.format_version >= pinstall::NOTES_FORMAT_VERSION)
    append_record(out, blueprint.notes, pinstall::PRODUCT_NOTES_SIZE, pinstall::store_product_notes);
  for (const EntrySpec& entry : blueprint.entries) append_entry(out, entry);
  return out;
}

// Only the signature, last-page byte count and page count are set; every other byte is zero. A
// 1300-byte image gives 1300 % 512 = 276 last-page bytes and 3 pages; 1024 bytes give 0 and 2.
Bytes mz_stub(std::uint32_t image_length) {
  if (image_length < MZ_HEADER_USED) throw std::invalid_argument("an MZ image needs 6 bytes");
  Bytes image(image_length, 0);
  image[0] = 'M';
  image[1] = 'Z';
  const auto last_page_bytes = static_cast<std::uint16_t>(image_length % MZ_PAGE);
  const std::size_t pages = (image_length + MZ_PAGE - 1) / MZ_PAGE;
  if (pages > std::numeric_limits<std::uint16_t>::max())
    throw std::invalid_argument("an MZ image of more than 65535 pages");
  pinstall::store_u16(image.data() + 2, last_page_bytes);
  pinstall::store_u16(image.data() + 4, static_cast<std::uint16_t>(pages));
  return image;
}

Bytes elf_stub(std::uint32_t image_length, int bits) {
  if (bits != 32 && bits != 64) throw std::invalid_argument("ELF images are 32- or 64-bit");
  // The sizes 40 and 64 are the ELF32 and ELF64 section header entry sizes.
  const pinstall::ElfHeaderLayout& layout = bits == 32 ? pinstall::ELF32_HEADER : pinstall::ELF64_HEADER;
  const std::uint16_t section_entry_size = bits == 32 ? 40 : 64;
  // One (empty) section header at the very end of the image.
  if (image_length < layout.header_size + section_entry_size)
    throw std::invalid_argument("ELF image too short for its headers");

  Bytes image(image_length, 0);
  std::copy(pinstall::ELF_MAGIC.begin(), pinstall::ELF_MAGIC.end(), image.begin());
  image[pinstall::ELF_CLASS_AT] = bits == 32 ? pinstall::ELF_CLASS_32 : pinstall::ELF_CLASS_64;
  image[pinstall::ELF_DATA_AT] = pinstall::ELF_LITTLE_ENDIAN;
  image[6] = 1;                             // EI_VERSION
  pinstall::store_u16(image.data() + 16, 2);  // e_type: executable
  pinstall::store_u32(image.data() + 20, 1);  // e_version
  // A 64-bit image of 200 bytes puts its section table at 200 - 64 = 136.
  const std::uint32_t table_offset = image_length - section_entry_size;
  std::uint8_t* offset_field = image.data() + layout.section_table_offset_at;
  if (layout.section_table_offset_width == 8)
    put_u64(offset_field, table_offset);
  else
    pinstall::store_u32(offset_field, table_offset);
  pinstall::store_u16(image.data() + layout.section_entry_size_at, section_entry_size);
  pinstall::store_u16(image.data() + layout.section_count_at, 1);
  return image;
}

// The archive's own offsets stay relative to its ArchiveHeader, not to the start of the joined
// file.
Bytes self_extracting(std::span<const std::uint8_t> image, std::span<const std::uint8_t> archive) {
  Bytes file(image.begin(), image.end());
  append(file, archive);
  return file;
}

std::vector<Bytes> cut_volumes(Bytes archive, const VolumeCut& cut) {
  // Lengths are taken over image plus archive, so the first volume also holds the image.
  const std::vector<std::size_t> lengths = volume_lengths(cut.image.size() + archive.size(), cut);
  change_product_info(archive, [&](pinstall::ProductInfo& product) {
    // The stored overrides let ProductInfo record a count or size other than the cut really made;
    // the count fits a byte because volume_lengths allows at most 255 volumes.
    product.volume_count = cut.stored_volume_count.value_or(static_cast<std::uint8_t>(lengths.size()));
    product.volume_size = cut.stored_volume_size.value_or(cut.volume_size);
  });
  const Bytes whole = self_extracting(cut.image, archive);

  std::vector<Bytes> volumes;
  std::size_t at = 0;
  for (std::size_t length : lengths) {
    volumes.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(at),
                         whole.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return volumes;
}

// The last three characters of the name are replaced by the zero-padded number: "GAME.EXE" with 2
// gives "GAME.002". Given a full path, only its final three characters change.
std::string volume_file_name(std::string_view first_volume_name, int number) {
  if (first_volume_name.size() < 3) throw std::invalid_argument("a volume name needs 3 characters");
  if (number < 2 || number > 999) throw std::invalid_argument("volume numbers run from 2 to 999");
  std::string name(first_volume_name);
  const std::size_t units = name.size() - 1;
  name[units - 2] = static_cast<char>('0' + number / 100);
  name[units - 1] = static_cast<char>('0' + number / 10 % 10);
  name[units] = static_cast<char>('0' + number % 10);
  return name;
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto failed = [&path](const char* what) {
    return std::runtime_error(path.string() + ": " + what + " (" + std::strerror(errno) + ")");
  };
  // An existing file is truncated; the 0666 mode is reduced by the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw failed("cannot be created");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that makes no progress is reported as ENOSPC, so the message has a meaningful
      // cause.
      if (written == 0) errno = ENOSPC;
      // The error is built before close() so that close cannot change the errno the message
      // reports.
      const std::runtime_error error = failed("cannot be written");
      ::close(fd);
      throw error;
    }
    done += static_cast<std::size_t>(written);
  }
  // Write errors can first show up at close, so a failing close counts as a failed write.
  if (::close(fd) != 0) throw failed("cannot be written");
}

std::vector<std::filesystem::path> write_volumes(const std::filesystem::path& first_volume,
                                                 const std::vector<Bytes>& volumes) {
  std::vector<std::filesystem::path> paths;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    // Volume 1 keeps the given path; volume i + 1 gets the numbered name.
    paths.push_back(i == 0 ? first_volume
                           : std::filesystem::path(volume_file_name(first_volume.string(),
                                                                    static_cast<int>(i + 1))));
    // Volumes are written in order; a failure throws and leaves the volumes already written on
    // disk.
    write_bytes(paths.back(), volumes[i]);
  }
  return paths;
}

}  // namespace pellarc
