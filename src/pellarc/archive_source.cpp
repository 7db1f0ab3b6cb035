/*
 * Reads an archive spread over one or more volume files as one byte stream, and walks its entries.
 * VolumeStream opens volume 1, finds where the archive begins in it, and serves buffered reads,
 * opening the next volume when one's end is reached; a StreamPosition holds volume, file offset
 * and archive offset so a reader can seek back. ArchiveReader reads the header records when built,
 * then next_entry moves from entry to entry, searching byte by byte for sound records after
 * damage, and the read_data family serves the current entry's packed bytes, never past data_left_.
 */
#include "pellarc/archive_source.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_reader.h"
#include "archive/elf_image.h"
#include "pellarc/diagnostics.h"
#include "pellarc/entry_data.h"
#include "pellarc/tool_error.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MZ_HEADER_USED = 6;  // signature, last-page bytes, pages

// Compares the last four characters without regard to case, so "setup.exe" matches; paths shorter
// than four never do.
bool has_exe_suffix(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".EXE") == 0;
}

}  // namespace

// --- VolumeStream ---

VolumeStream::VolumeStream(std::unique_ptr<VolumeFiles> files) : files_(std::move(files)) {
  // locate_archive reads the opened file, and set_layout has not run yet, so volume 1 counts at
  // its full length here.
  open_volume(files_->open_volume(1));
  note_volume_name(1, file_->short_name());
  locate_archive();
}

VolumeStream::~VolumeStream() = default;

// Leaves the buffer alone: each caller has dropped it first or clears it afterwards.
void VolumeStream::open_volume(std::unique_ptr<VolumeFile> file) {
  file_ = std::move(file);
  file_length_ = file_->length();
  volume_end_ = cut_to_volume_size(file_length_);
  file_offset_ = 0;
}

// Where the archive starts in the first volume, found by what the file
// holds rather than by its name: at byte 0 when it starts with the
// archive's magic, behind the image of an ELF program, or behind the image
// of an MZ program (an "MZ" signature, or any ".EXE" file as the installer
// reads it), else at byte 0.
void VolumeStream::locate_archive() {
  std::array<std::uint8_t, pinstall::ELF_LARGEST_HEADER> head{};
  const std::size_t head_size = file_->read_at(0, head.data(), head.size());
  const bool mz_signature = head_size >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'));
  std::uint64_t image_length = 0;
  // Archive magic at byte 0 wins over an .EXE name: image_length stays 0 and placement_ is not
  // changed.
  if (head_size >= pinstall::ARCHIVE_MAGIC.size() &&
      std::equal(pinstall::ARCHIVE_MAGIC.begin(), pinstall::ARCHIVE_MAGIC.end(), head.begin())) {
    image_length = 0;
  } else if (pinstall::starts_with_elf_magic(head.data(), head_size)) {
    std::uint32_t length = 0;
    if (!pinstall::elf_image_length(head.data(), head_size, length))
      throw file_error(name(), "is an ELF file whose image length cannot be measured");
    placement_ = ArchivePlacement::behind_elf_image;
    image_length = length;
  } else if (mz_signature || has_exe_suffix(name())) {
    if (head_size < MZ_HEADER_USED) throw file_error(name(), "is too short for an MZ header");
    placement_ = ArchivePlacement::behind_mz_image;
    image_length = pinstall::mz_image_length(head.data());
  }
  // A program image as long as the file leaves no room for an archive; one longer than the file
  // means the file is cut short.
  if (placement_ != ArchivePlacement::separate_file) {
    if (image_length == file_length_)
      throw file_error(name(), "is a program with no archive behind its image (pellarc scan looks at every offset)");
    if (image_length > file_length_)
      throw file_error(name(), "is shorter than the program image its header gives (" +
                                        std::to_string(image_length) + " bytes)");
  }
  archive_start_ = image_length;
  file_offset_ = image_length;
}

// A volume file's bytes past volume_size are not part of the archive: a 1,474,560-byte file with
// volume_size 1,457,664 ends at 1,457,664. Before set_layout, or with volume_size zero or
// negative, the whole file counts.
std::uint64_t VolumeStream::cut_to_volume_size(std::uint64_t length) const {
  if (layout_known_ && volume_size_ > 0)
    return std::min<std::uint64_t>(length, static_cast<std::uint64_t>(volume_size_));
  return length;
}

// Runs once the ProductInfo is known. If the first reads buffered a 2,000-byte file whole and the
// cut is at 1,500, the 500 unread bytes past it leave the buffer's tail and file_offset_ becomes
// 1,500, so the next refill opens the next volume.
void VolumeStream::set_layout(std::uint8_t volume_count, std::int32_t volume_size) {
  layout_known_ = true;
  volume_count_ = volume_count;
  volume_size_ = volume_size;
  volume_end_ = cut_to_volume_size(file_length_);
  // Bytes buffered from beyond the cut are not part of the archive.
  if (file_offset_ > volume_end_) {
    const std::uint64_t beyond = file_offset_ - volume_end_;
    const std::size_t unread = buffered_ - next_;
    const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(beyond, unread));
    buffered_ -= dropped;
    file_offset_ = volume_end_;
  }
}

// Counts every buffered byte as taken, read or not; callers come here once the buffer is used up,
// or, in skip_rest, after counting the unread rest themselves.
void VolumeStream::drop_buffered() {
  taken_before_buffer_ += buffered_;
  buffered_ = 0;
  next_ = 0;
}

void VolumeStream::note_volume_name(int number, const std::string& name) {
  if (volume_names_.size() < static_cast<std::size_t>(number)) volume_names_.resize(static_cast<std::size_t>(number));
  volume_names_[static_cast<std::size_t>(number) - 1] = name;
}

// Tries numbers upwards from the one after the current volume. Without a known layout a missing
// file ends the stream; with one, a missing volume throws unless a listener is set, and is then
// told and passed: with volume_count 3 and volume 2 absent, volume 3 is opened next.
bool VolumeStream::open_next_volume() {
  for (int number = volume_number_ + 1;; ++number) {
    if (layout_known_ && number > volume_count_) return false;  // the last volume is used up
    std::unique_ptr<VolumeFile> found;
    try {
      found = files_->open_volume(number);
    } catch (const std::invalid_argument&) {
      throw file_error(name(), "continues in volume " + std::to_string(number) +
                                   ", but its name is too short to name volume files");
    }
    if (!found) {
      if (!layout_known_) return false;
      const std::string missing = "volume " + std::to_string(number) + " of " + std::to_string(volume_count_) +
                                  " is missing (expected " + files_->where_expected(number) + ")";
      if (!missing_volume_) throw file_error(name(), missing);
      // Told once, however often a search passes the gap.
      if (!missing_told_[static_cast<std::size_t>(number)]) 
        missing_volume_(name() + ": " + missing + "; going on with the next volume at hand");
      missing_told_[static_cast<std::size_t>(number)] = true;
      continue;
    }
    open_volume(std::move(found));
    volume_number_ = number;
    note_volume_name(number, file_->short_name());
    return true;
  }
}

// The next unread byte: with file_offset_ 8,192, buffered_ 4,096 and next_ 1,000 it is 8,192 -
// 3,096 = 5,096 in the volume file.
StreamPosition VolumeStream::position() const {
  return {volume_number_, file_offset_ - (buffered_ - next_), offset()};
}

// In that case a seek to 5,000 finds 8,192 - 5,000 = 3,192 within 4,096, so next_ becomes 904.
// Otherwise the buffer is emptied, the next read starts at the position's file offset, and
// taken_before_buffer_ takes its archive offset.
void VolumeStream::seek(const StreamPosition& position) {
  // Within the bytes at hand (file bytes file_offset_ - buffered_ to
  // file_offset_): no read.
  if (position.volume == volume_number_ && position.file_offset <= file_offset_ &&
      file_offset_ - position.file_offset <= buffered_) {
    next_ = buffered_ - static_cast<std::size_t>(file_offset_ - position.file_offset);
    return;
  }
  if (position.volume != volume_number_) {
    std::unique_ptr<VolumeFile> file = files_->open_volume(position.volume);
    if (!file) throw file_error(name(), "volume " + std::to_string(position.volume) + " is no longer at hand");
    open_volume(std::move(file));
    volume_number_ = position.volume;
  }
  buffered_ = 0;
  next_ = 0;
  file_offset_ = position.file_offset;
  taken_before_buffer_ = position.archive_offset;
}

std::string VolumeStream::describe(const StreamPosition& position) const {
  const std::string byte = "byte " + std::to_string(position.file_offset);
  if (!layout_known_ || volume_count_ == 0) return byte;  // the file is the archive's name
  return byte + " of " + volume_names_.at(static_cast<std::size_t>(position.volume) - 1);
}

// Moves on over every volume whose end is reached, ones cut to nothing included, then reads at
// most BUFFER_SIZE bytes and never past volume_end_. Zero bytes where the length promised some
// means the file shrank.
bool VolumeStream::refill() {
  drop_buffered();
  while (file_offset_ >= volume_end_)
    if (!open_next_volume()) return false;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(BUFFER_SIZE, volume_end_ - file_offset_));
  const std::size_t got = file_->read_at(file_offset_, buffer_.data(), want);
  if (got == 0)
    throw file_error(name(),
                     "volume " + std::to_string(volume_number_) + " became shorter while it was read");
  buffered_ = got;
  file_offset_ += buffered_;
  return true;
}

std::uint8_t VolumeStream::refill_and_take() {
  if (!refill()) {
    if (volume_count_ == 0 || !layout_known_)
      throw ArchiveEnded(name() + ": the archive ends early: the file is cut short");
    throw ArchiveEnded(name() + ": the archive ends early: its last volume (" +
                       std::to_string(volume_count_) + ") is used up");
  }
  return buffer_[next_++];
}

bool VolumeStream::read(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    if (next_ == buffered_ && !refill()) return false;
    const std::size_t step = std::min(count, buffered_ - next_);
    std::memcpy(out, buffer_.data() + next_, step);
    next_ += step;
    out += step;
    count -= step;
  }
  return true;
}

std::size_t VolumeStream::read_up_to(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (next_ == buffered_ && !refill()) break;
    const std::size_t step = std::min(count - done, buffered_ - next_);
    std::memcpy(out + done, buffer_.data() + next_, step);
    next_ += step;
    done += step;
  }
  return done;
}

// Passes over every byte left, the unread buffer first, then the rest of this and each following
// volume without reading them; the total is returned and archive offsets advance by it.
std::uint64_t VolumeStream::skip_rest() {
  std::uint64_t skipped = buffered_ - next_;
  drop_buffered();
  for (;;) {
    skipped += volume_end_ - std::min(file_offset_, volume_end_);
    taken_before_buffer_ += volume_end_ - std::min(file_offset_, volume_end_);
    file_offset_ = volume_end_;
    if (!open_next_volume()) return skipped;
  }
}

// The buffer is used first; the rest only advances file offsets, crossing volumes. False when the
// volumes run out, leaving the stream at their end.
bool VolumeStream::skip(std::uint64_t count) {
  const auto from_buffer = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered_ - next_));
  next_ += from_buffer;
  count -= from_buffer;
  if (count == 0) return true;
  // The rest is passed over in the files without reading it.
  drop_buffered();
  while (count > 0) {
    while (file_offset_ >= volume_end_)
      if (!open_next_volume()) return false;
    const std::uint64_t step = std::min(count, volume_end_ - file_offset_);
    file_offset_ += step;
    taken_before_buffer_ += step;
    count -= step;
  }
  return true;
}

// Reads from where locate_archive put the start, so an archive behind a program image counts; any
// ToolError, such as a program that cannot be measured, gives false.
bool starts_with_archive(std::unique_ptr<VolumeFiles> files) {
  try {
    VolumeStream stream(std::move(files));
    std::array<std::uint8_t, pinstall::ARCHIVE_MAGIC.size()> magic{};
    return stream.read(magic.data(), magic.size()) &&
           std::equal(magic.begin(), magic.end(), pinstall::ARCHIVE_MAGIC.begin());
  } catch (const ToolError&) {
    return false;
  }
}

// --- ArchiveReader ---

ArchiveReader::ArchiveReader(const fs::path& path) : ArchiveReader(host_volume_files(path)) {}

// ProductInfo must be read before set_layout, which cuts volume 1 to volume_size, and the notes
// are read after it, inside that cut.
ArchiveReader::ArchiveReader(std::unique_ptr<VolumeFiles> files)
    : stream_(std::move(files)), decoder_(std::make_unique<pinstall::LzhufDecoderState>()) {
  std::array<std::uint8_t, pinstall::ARCHIVE_HEADER_SIZE> header{};
  if (!stream_.read(header.data(), header.size())) ended_early("in its ArchiveHeader");
  header_ = pinstall::parse_archive_header(header.data());
  if (header_.magic != pinstall::ARCHIVE_MAGIC) {
    stream_.files().throw_if_later_volume();
    throw file_error(name(), "is not a PELLARC archive (no \"PLRC\" at offset " +
                                 std::to_string(stream_.archive_start()) +
                                 "; pellarc scan looks for archives at every offset)");
  }
  if (header_.format_version < pinstall::FIRST_FORMAT_VERSION)
    throw file_error(name(), "has format version " + std::to_string(header_.format_version) +
                                 "; versions below 4 are not PELLARC archives this tool reads");

  std::array<std::uint8_t, pinstall::PRODUCT_INFO_SIZE> product{};
  if (!stream_.read(product.data(), product.size())) ended_early("in its ProductInfo");
  product_ = pinstall::parse_product_info(product.data());
  stream_.set_layout(product_.volume_count, product_.volume_size);
  if (has_notes()) {
    std::array<std::uint8_t, pinstall::PRODUCT_NOTES_SIZE> notes{};
    if (!stream_.read(notes.data(), notes.size())) ended_early("in its ProductNotes");
    notes_ = pinstall::parse_product_notes(notes.data());
  }
}

void ArchiveReader::ended_early(const std::string& where) const {
  const std::string volumes = product_.volume_count == 0
                                  ? ""
                                  : " (volume " + std::to_string(stream_.volume_number()) + " of " +
                                        std::to_string(product_.volume_count) + " used up)";
  throw ArchiveEnded(name() + ": the archive ends early, " + where + volumes);
}

// Missing volumes the stream passes over go through damage too, so they are counted and reach the
// same listener.
void ArchiveReader::on_damage(DamageListener listener) {
  damage_listener_ = std::move(listener);
  stream_.pass_missing_volumes([this](const std::string& message) { damage(message); });
}

// Without a listener the first damage ends the walk as a ToolError; with one the walk goes on.
void ArchiveReader::damage(const std::string& message) {
  ++damage_count_;
  if (!damage_listener_) throw ToolError(message);
  damage_listener_(message);
}

// Passes over what is left of the current entry's data; false (damage
// told) when the archive ends inside it.
bool ArchiveReader::finish_entry() {
  // An ArchiveEnded from skip_data becomes damage; data_left_ is zeroed and the entry marked
  // damaged so nothing is left to pass later.
  try {
    skip_data();
    return true;
  } catch (const ArchiveEnded& ended) {
    data_left_ = 0;
    entry_damaged_ = true;
    damage(ended.what());
    return false;
  }
}

// Searches byte by byte from `from` for records that are sound; on
// success the stream stands behind them and `records` holds them. The
// range passed over is named either way. The 79 bytes looked at slide
// along the stream, each with the position it was read at, so the stream
// is read once, forwards, however long the search.
bool ArchiveReader::find_sound_records(const StreamPosition& from,
                                       std::array<std::uint8_t, ENTRY_RECORDS_BYTES>& records) {
  constexpr std::size_t CHUNK_MAGIC_AT = pinstall::ENTRY_RECORDS_SIZE;
  // records shifts down one byte per step while read_at is a ring: after three steps first is 3,
  // and records[0] was read at read_at[3].
  std::array<StreamPosition, ENTRY_RECORDS_BYTES> read_at{};  // of records[k]: read_at[(first + k) % size]
  std::size_t first = 0;
  stream_.seek(from);
  std::size_t got = 0;
  for (; got < records.size(); ++got) {
    read_at[got] = stream_.position();
    if (stream_.read_up_to(&records[got], 1) == 0) break;
  }
  while (got == records.size()) {
    // The chunk magic first: most places fail there, without a parse.
    if (std::equal(pinstall::CHUNK_MAGIC.begin(), pinstall::CHUNK_MAGIC.end(), records.begin() + CHUNK_MAGIC_AT) &&
        are_sound_records(parse_entry_records(records.data()))) {
      const StreamPosition& at = read_at[first];
      if (at.archive_offset != from.archive_offset)
        damage(name() + ": no sound entry records from " + stream_.describe(from) + " to " + stream_.describe(at) +
               "; skipped " + count_of(at.archive_offset - from.archive_offset, "byte", "bytes") +
               ", going on there");
      entry_.offset = at.archive_offset;
      return true;
    }
    std::memmove(records.data(), records.data() + 1, records.size() - 1);
    // The slot of the dropped records[0] takes the position of the byte about to become
    // records.back(); first then moves on, which makes that slot the ring's last.
    read_at[first] = stream_.position();
    if (stream_.read_up_to(&records.back(), 1) == 0) break;
    first = (first + 1) % read_at.size();
  }
  damage(name() + ": no sound entry records from " + stream_.describe(from) + " to the archive's end; skipped");
  return false;
}

bool ArchiveReader::next_entry() {
  // Entry number 0 means no entry yet, so no data is passed; finish_entry is false when the
  // archive ended inside the previous entry's data.
  const bool finished = entry_.number == 0 || finish_entry();
  const int number = entry_.number + 1;
  // Without a resync the walk stops after entry_count entries, leaving what follows to
  // read_trailing; once resynchronised the numbering may be off, so it goes on to the archive's
  // end.
  if (!resynchronised_ && number > header_.entry_count) return false;
  const StreamPosition at = stream_.position();
  std::array<std::uint8_t, ENTRY_RECORDS_BYTES> records{};
  const std::size_t got = finished ? stream_.read_up_to(records.data(), records.size()) : 0;
  EntryRecords found = parse_entry_records(records.data());
  int found_number = number;
  if (got == 0 && resynchronised_) return false;  // the archive's end, where an entry ends
  if (got < records.size() || unwalkable_records(found)) {
    // Behind the last entry, after damage, what is not an entry is left
    // to the check of trailing bytes.
    if (number > header_.entry_count && finished) return false;
    const bool after_damaged_entry = entry_damaged_ && entry_.number > 0;
    found.number = number;
    // Its name, when the damage left one that reads as a name.
    const std::string entry =
        name() + ": " + (entry_name_problem(found) ? "entry " + std::to_string(number) : entry_label(found)) + ": ";
    if (!finished) {
      // The archive ended inside the entry before: told already.
    } else if (got < records.size()) {
      damage(entry + "the archive ends early, in its records");
    } else if (after_damaged_entry) {
      damage(entry + "no sound records at " + stream_.describe(at) + ", where entry " +
             std::to_string(entry_.number) + " ends by its packed size");
    } else {
      damage(entry + *unwalkable_records(found) + " at " + stream_.describe(at));
    }
    // After a damaged entry its packed size is suspect: search from its
    // data; else from the byte after the records that failed.
    StreamPosition from = at;
    if (after_damaged_entry) {
      from = data_start_;
    } else {
      // A full set of records that failed counts as a lost entry.
      if (got == records.size()) {  // the records that failed were this entry's
        ++lost_entries_;
        last_lost_number_ = number;
      }
      // Back to where the failed records began, then one byte on; false when the stream ends
      // there.
      stream_.seek(at);
      if (!stream_.skip(1)) return false;
      from = stream_.position();
      // The failed records' number is not reused: the entry found next is numbered one higher.
      ++found_number;
    }
    if (!find_sound_records(from, records)) return false;
    found = parse_entry_records(records.data());
    resynchronised_ = true;
  } else {
    entry_.offset = at.archive_offset;
  }
  // entry_ is replaced wholesale by the parsed records, so its offset, set just below or by
  // find_sound_records, is carried across and the number set anew.
  const std::uint64_t offset = entry_.offset;
  entry_ = found;
  entry_.number = found_number;
  entry_.offset = offset;
  entry_damaged_ = false;
  // data_start_ is where rewind_data returns, and where the search starts if this entry's data
  // proves damaged.
  data_start_ = stream_.position();
  data_left_ = entry_.data_length();
  return true;
}

// Counts, behind the last entry, sets of sound records whose data also fits in the stream, then
// every byte from the first place that is not one: two stray entries followed by 10 bytes of junk
// give records 2 and bytes 10.
TrailingBytes ArchiveReader::read_trailing() {
  skip_data();
  TrailingBytes trailing;
  std::array<std::uint8_t, ENTRY_RECORDS_BYTES> records{};
  for (;;) {
    const std::size_t got = stream_.read_up_to(records.data(), records.size());
    if (got == records.size() && are_sound_records(parse_entry_records(records.data())) &&
        stream_.skip(parse_entry_records(records.data()).data_length())) {
      ++trailing.records;
      continue;
    }
    trailing.bytes = got + stream_.skip_rest();
    return trailing;
  }
}

// Bounded by data_left_, so it stops at the entry's end; shorter still where the stream ends.
std::size_t ArchiveReader::read_data(std::uint8_t* out, std::size_t count) {
  const std::size_t got = stream_.read_up_to(out, static_cast<std::size_t>(std::min<std::uint64_t>(count, data_left_)));
  data_left_ -= got;
  return got;
}

// Costs no read when the data start is still in the buffer.
void ArchiveReader::rewind_data() {
  stream_.seek(data_start_);
  data_left_ = entry_.data_length();
}

// With data_left_ zero the next entry passes nothing; marked damaged, that next entry's records
// are searched for from this data's start if they prove unsound.
void ArchiveReader::drop_data() {
  data_left_ = 0;
  entry_damaged_ = true;
}

void ArchiveReader::data_ended() const { ended_early("in the data of entry " + std::to_string(entry_.number)); }

// data_left_ is decremented without a check, so callers must stay within it.
std::uint8_t ArchiveReader::read_data_byte() {
  const std::uint8_t byte = stream_.read_byte();
  --data_left_;
  return byte;
}

// Only the buffered bytes that belong to this entry, so a caller never sees the next entry's
// records; take_data consumes from this view.
std::span<const std::uint8_t> ArchiveReader::data_buffered() const {
  const std::span<const std::uint8_t> at_hand = stream_.buffered();
  return at_hand.first(static_cast<std::size_t>(std::min<std::uint64_t>(at_hand.size(), data_left_)));
}

void ArchiveReader::take_data(std::size_t count) {
  stream_.take(count);
  data_left_ -= count;
}

// data_left_ is zeroed only after a successful skip; when the stream ends first, ended_early
// throws.
void ArchiveReader::skip_data() {
  if (data_left_ > 0 && !stream_.skip(data_left_))
    ended_early("in the data of entry " + std::to_string(entry_.number));
  data_left_ = 0;
}

}  // namespace pellarc
