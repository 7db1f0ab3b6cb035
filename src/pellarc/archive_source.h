// The archive tool's way into an archive: a sequential byte stream over
// the volume files, and an entry walker on top of it.
//
// VolumeStream finds where the archive starts by the file's content, not
// its name (at byte 0 when the archive's magic is there, behind an ELF
// image, behind an MZ image: an "MZ" signature or an ".EXE" name) and reads the archive's
// bytes in order across volume files. Volume n is found beside the first
// by the naming rule (the first volume's name with its last three
// characters replaced by n in three digits), without regard to letter
// case; an empty file counts as missing. Every volume ends at its file
// length or at `volume_size`, whichever is smaller.
//
// ArchiveReader validates the header records, loads ProductInfo and
// ProductNotes, and walks the entries one by one; the caller takes an
// entry's data or leaves it to be skipped. Unlike the installer's reader,
// failures are exceptions (ToolError, naming the file and the problem),
// and only one 16 KB buffer is held whatever the archive's size.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "archive/archive_format.h"
#include "extract/lzhuf_decoder.h"
#include "pellarc/entry_records.h"

namespace pellarc {

enum class ArchivePlacement { separate_file, behind_mz_image, behind_elf_image };

class VolumeStream {
 public:
  explicit VolumeStream(const std::filesystem::path& first_volume);
  ~VolumeStream();
  VolumeStream(const VolumeStream&) = delete;
  VolumeStream& operator=(const VolumeStream&) = delete;

  ArchivePlacement placement() const { return placement_; }
  std::uint64_t archive_start() const { return archive_start_; }
  // From ProductInfo, once it is read: until then later volumes are opened
  // whenever their files are at hand and are not cut.
  void set_layout(std::uint8_t volume_count, std::int32_t volume_size);

  // Exactly `count` bytes; false when the archive ends first.
  bool read(std::uint8_t* out, std::size_t count);
  // As many bytes as there are, up to `count`.
  std::size_t read_up_to(std::uint8_t* out, std::size_t count);
  bool skip(std::uint64_t count);
  // Passes over the rest of the archive; returns how many bytes that was.
  std::uint64_t skip_rest();
  // The next byte; ToolError at the archive's end.
  std::uint8_t read_byte() {
    if (next_ < buffered_) return buffer_[next_++];
    return refill_and_take();
  }
  // The bytes read ahead and not yet taken, and taking some of them.
  std::span<const std::uint8_t> buffered() const { return {buffer_.data() + next_, buffered_ - next_}; }
  void take(std::size_t count) { next_ += count; }

  // Archive bytes taken so far (0 at the ArchiveHeader).
  std::uint64_t offset() const { return taken_before_buffer_ + next_; }
  int volume_number() const { return volume_number_; }
  const std::string& name() const { return first_name_; }

 private:
  static constexpr std::size_t BUFFER_SIZE = 16384;

  void locate_archive();
  bool refill();
  std::uint8_t refill_and_take();
  bool open_next_volume();
  void open_volume(const std::filesystem::path& path);
  std::uint64_t cut_to_volume_size(std::uint64_t length) const;
  void drop_buffered();

  std::filesystem::path first_volume_;
  std::string first_name_;
  ArchivePlacement placement_ = ArchivePlacement::separate_file;
  std::uint64_t archive_start_ = 0;
  bool layout_known_ = false;
  std::uint8_t volume_count_ = 0;
  std::int32_t volume_size_ = 0;

  int fd_ = -1;
  int volume_number_ = 1;
  std::uint64_t file_length_ = 0;
  std::uint64_t volume_end_ = 0;   // bytes of the open file that belong to the archive
  std::uint64_t file_offset_ = 0;  // where the next read of the file starts

  std::array<std::uint8_t, BUFFER_SIZE> buffer_{};
  std::size_t buffered_ = 0;
  std::size_t next_ = 0;
  std::uint64_t taken_before_buffer_ = 0;
};

// What follows the last entry: sound entry records that the installer
// never reads, then the bytes left after them (in every volume up to the
// last).
struct TrailingBytes {
  std::size_t records = 0;
  std::uint64_t bytes = 0;
};

class ArchiveReader {
 public:
  // Opens the archive and reads its header records; ToolError when it is
  // not a readable PELLARC archive.
  explicit ArchiveReader(const std::filesystem::path& path);

  const std::string& name() const { return stream_.name(); }
  ArchivePlacement placement() const { return stream_.placement(); }
  std::uint64_t archive_start() const { return stream_.archive_start(); }
  const pinstall::ArchiveHeader& header() const { return header_; }
  const pinstall::ProductInfo& product() const { return product_; }
  const pinstall::ProductNotes& notes() const { return notes_; }
  bool has_notes() const { return header_.format_version >= pinstall::NOTES_FORMAT_VERSION; }
  // The number of the volume file read last.
  int volume_number() const { return stream_.volume_number(); }

  // Reads the next entry's records, first skipping what is left of the
  // current entry's data; false after the last entry.
  bool next_entry();
  const EntryRecords& entry() const { return entry_; }

  // The current entry's data, taken in order.
  std::uint64_t data_left() const { return data_left_; }
  // `count` bytes, at most data_left().
  void read_data(std::uint8_t* out, std::size_t count);
  std::uint8_t read_data_byte();
  // Data bytes at hand without a read (never beyond the entry's data), and
  // taking some of them: the decoder reads ahead in whole words.
  std::span<const std::uint8_t> data_buffered() const;
  void take_data(std::size_t count);
  void skip_data();

  // After next_entry() returned false: what follows the last entry.
  TrailingBytes read_trailing();
  // One decoder state for the whole archive: the ring's tail carries over
  // from entry to entry, as it does in the installer.
  pinstall::LzhufDecoderState& decoder_state() { return *decoder_; }

 private:
  [[noreturn]] void ended_early(const std::string& where) const;

  VolumeStream stream_;
  pinstall::ArchiveHeader header_;
  pinstall::ProductInfo product_;
  pinstall::ProductNotes notes_;
  EntryRecords entry_;
  std::uint64_t data_left_ = 0;
  std::unique_ptr<pinstall::LzhufDecoderState> decoder_;
};

}  // namespace pellarc
