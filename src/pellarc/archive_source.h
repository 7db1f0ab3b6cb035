// The archive tool's way into an archive: a sequential byte stream over
// the volume files, and an entry walker on top of it.
//
// VolumeStream finds where the archive starts by the file's content, not
// its name (at byte 0 when the archive's magic is there, behind an ELF
// image, behind an MZ image: an "MZ" signature or an ".EXE" name) and reads the archive's
// bytes in order across volume files. Volume n is found by its source
// (volume_files.h): beside the first on the host by the naming rule, or
// on a set of diskette images; an empty file counts as missing. Every
// volume ends at its file length or at `volume_size`, whichever is
// smaller.
//
// ArchiveReader validates the header records, loads ProductInfo and
// ProductNotes, and walks the entries one by one; the caller takes an
// entry's data or leaves it to be skipped. Unlike the installer's reader,
// failures are exceptions (ToolError, naming the file and the problem),
// and only one 16 KB buffer is held whatever the archive's size.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "codec/lzhuf_decoder.h"
#include "pellarc/entry_records.h"
#include "pellarc/tool_error.h"
#include "pellarc/volume_files.h"

namespace pellarc {

enum class ArchivePlacement { separate_file, behind_mz_image, behind_elf_image };

// The archive ends before a record or an entry's data does.
struct ArchiveEnded : ToolError {
  using ToolError::ToolError;
};

// Where a byte of the archive stands: its volume file, its offset in that
// file, and its offset in the archive's byte sequence.
struct StreamPosition {
  int volume = 1;
  std::uint64_t file_offset = 0;
  std::uint64_t archive_offset = 0;
};

// Told what damage the reader met and went past.
using DamageListener = std::function<void(const std::string& message)>;

class VolumeStream {
 public:
  explicit VolumeStream(std::unique_ptr<VolumeFiles> files);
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
  // Where the next byte to take stands, and going back (or on) there.
  StreamPosition position() const;
  void seek(const StreamPosition& position);
  // "byte 1234 of GAME.002", for messages.
  std::string describe(const StreamPosition& position) const;
  // With a listener, a missing volume file is named to it and passed over
  // (the archive goes on with the next volume at hand); without one it is
  // a ToolError.
  void pass_missing_volumes(DamageListener listener) { missing_volume_ = std::move(listener); }
  int volume_number() const { return volume_number_; }
  const std::string& name() const { return files_->first_name(); }
  const VolumeFiles& files() const { return *files_; }

 private:
  static constexpr std::size_t BUFFER_SIZE = 16384;

  void locate_archive();
  bool refill();
  std::uint8_t refill_and_take();
  bool open_next_volume();
  void open_volume(std::unique_ptr<VolumeFile> file);
  void note_volume_name(int number, const std::string& name);
  std::uint64_t cut_to_volume_size(std::uint64_t length) const;
  void drop_buffered();

  std::unique_ptr<VolumeFiles> files_;
  ArchivePlacement placement_ = ArchivePlacement::separate_file;
  std::uint64_t archive_start_ = 0;
  bool layout_known_ = false;
  std::uint8_t volume_count_ = 0;
  std::int32_t volume_size_ = 0;

  DamageListener missing_volume_;
  std::bitset<256> missing_told_;
  std::vector<std::string> volume_names_;  // of the volumes opened, by number - 1

  std::unique_ptr<VolumeFile> file_;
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

// Whether the first volume holds an archive where its content says one
// starts (at byte 0, behind an MZ or an ELF image): the archive's magic
// stands there. Nothing else of the archive is checked.
bool starts_with_archive(std::unique_ptr<VolumeFiles> files);

class ArchiveReader {
 public:
  // Opens the archive and reads its header records; ToolError when it is
  // not a readable PELLARC archive.
  explicit ArchiveReader(const std::filesystem::path& path);
  explicit ArchiveReader(std::unique_ptr<VolumeFiles> files);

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
  //
  // Damage is passed, not fatal: when the records where the next entry
  // should stand cannot be walked (no chunk header, a packed size shorter
  // than it, the archive cut), the reader searches on for the next sound
  // records (entry_records.h), from the damaged entry's data when the
  // entry before was damaged, else from the byte after the damaged
  // records, names the range it skipped, and goes on there to the
  // archive's end. Each such event, and each missing volume passed over,
  // is told to the damage listener.
  bool next_entry();
  void on_damage(DamageListener listener);
  // The current entry's data is damaged: if the next records are not
  // where its packed size says, they are searched for from its data on.
  void mark_entry_damaged() { entry_damaged_ = true; }
  // Damage events told so far.
  std::size_t damage_count() const { return damage_count_; }
  // Entries whose records were found damaged and passed over.
  std::size_t lost_entries() const { return lost_entries_; }
  // The number of the last entry found or passed over as lost.
  int last_entry_number() const { return std::max(entry_.number, last_lost_number_); }
  const EntryRecords& entry() const { return entry_; }

  // The current entry's data, taken in order.
  std::uint64_t data_left() const { return data_left_; }
  // Up to `count` bytes, at most data_left(); fewer only where the archive
  // ends, which the caller then reports with data_ended() (ArchiveEnded).
  std::size_t read_data(std::uint8_t* out, std::size_t count);
  [[noreturn]] void data_ended() const;
  // After data_ended(): the rest of the data is not there to skip.
  void drop_data();
  // Back to the first byte of the current entry's data, to read it again.
  void rewind_data();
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
  void damage(const std::string& message);
  bool finish_entry();
  bool find_sound_records(const StreamPosition& from, std::array<std::uint8_t, ENTRY_RECORDS_BYTES>& records);

  VolumeStream stream_;
  pinstall::ArchiveHeader header_;
  pinstall::ProductInfo product_;
  pinstall::ProductNotes notes_;
  EntryRecords entry_;
  std::uint64_t data_left_ = 0;
  StreamPosition data_start_;  // of the current entry
  bool entry_damaged_ = false;
  bool resynchronised_ = false;  // then the walk goes on to the archive's end
  DamageListener damage_listener_;
  std::size_t damage_count_ = 0;
  std::size_t lost_entries_ = 0;
  int last_lost_number_ = 0;
  std::unique_ptr<pinstall::LzhufDecoderState> decoder_;
};

}  // namespace pellarc
