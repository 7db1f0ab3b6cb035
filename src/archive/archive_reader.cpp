#include "archive/archive_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "archive/archive_format.h"
#include "archive/elf_image.h"
#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "dialogue/messages.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/disk_files.h"

namespace pinstall {
namespace {

struct ErrorPoint {
  int error_class;
  int position;
};
constexpr ErrorPoint EXE_OPEN_FAILED{1, 5};
constexpr ErrorPoint ENTRY_HEADER_UNREADABLE{1, 10};
constexpr ErrorPoint ENTRY_INFO_UNREADABLE{1, 11};
// Also when a named program file carries nothing behind its image: there
// is then no archive to open.
constexpr ErrorPoint ARCHIVE_OPEN_FAILED{1, 15};
constexpr ErrorPoint VOLUME_OPEN_FAILED{1, 20};
constexpr ErrorPoint VOLUME_OPEN_FAILED_AFTER_PROMPT{1, 21};
constexpr ErrorPoint READ_YIELDED_NOTHING{1, 22};
constexpr ErrorPoint NO_FURTHER_VOLUME{1, 23};
constexpr ErrorPoint NOT_AN_ARCHIVE{3, 1};
constexpr ErrorPoint FORMAT_TOO_OLD{3, 3};

[[noreturn]] void fail(ErrorPoint point) { report_fatal_error(point.error_class, point.position); }

constexpr std::size_t INPUT_BUFFER_SIZE = 16384;
constexpr std::size_t MZ_HEADER_READ = 6;  // signature, last-page bytes, pages
constexpr std::uint32_t MZ_PAGE = 512;
constexpr std::size_t VOLUME_DIGITS = 3;
constexpr int ENTRIES_SCANNED = 4;
constexpr int DIALOGUE_ROW = 6;
constexpr int PROGRESS_ROW = 7;
// Handed out when a refill after a volume change yields nothing; the
// entry's checksum then shows the damage.
constexpr std::uint8_t BYTE_WHEN_NOTHING_READ = 0;

// The byte reader's buffer; it keeps its contents from entry to entry.
std::array<std::uint8_t, INPUT_BUFFER_SIZE> input_buffer{};
std::int16_t input_count = 0;    // bytes not yet handed out
std::uint16_t input_index = 0;   // the next byte to hand out

// Set while read_archive_header reads the records before ProductInfo is
// loaded: the volume count is not known yet, so a cut there continues in
// the next volume when its file is at hand.
bool volume_count_pending = false;

bool has_exe_suffix(const char* path, std::size_t length) {
  return length >= 4 && equal_dos_names_ignoring_case(path + length - 4, ".EXE");
}

// archive_path, or the operation's error when it holds no terminated text.
char* archive_path_or_fail(ErrorPoint point) {
  if (text_length(state.archive_path) >= state.archive_path.size()) fail(point);
  return state.archive_path.data();
}

void close_archive_file() {
  if (state.archive_file != nullptr) close_stream(state.archive_file);
  state.archive_file = nullptr;
}

void seek_to(std::uint32_t position) {
  seek_stream(state.archive_file, static_cast<std::int32_t>(position), SeekOrigin::start);
}

// Reads an ELF file header at the stream's start; true and the image length
// when the file is a measurable ELF file.
bool measure_elf_image(Stream* file, std::uint32_t& image_length) {
  std::array<std::uint8_t, ELF_LARGEST_HEADER> header{};
  const std::size_t got = read_stream(header.data(), header.size(), file);
  return elf_image_length(header.data(), got, image_length);
}

// The archive starts behind an image of `image_length` bytes; a file that
// ends with its image carries no archive and is closed again.
void settle_archive_start(std::uint32_t image_length) {
  state.archive_start = image_length;
  if (state.archive_start == state.volume_end) close_archive_file();
}

std::uint32_t cut_to_volume_size(std::uint32_t length) {
  const std::int32_t volume_size = state.product.volume_size;
  if (volume_size > 0 && length > static_cast<std::uint32_t>(volume_size))
    return static_cast<std::uint32_t>(volume_size);
  return length;
}

// A key other than ESC means another disk is in the drive; on a drive that
// holds a set of images, the next image in turn is inserted then.
void ask_for_disk(const char* path) {
  clear_window();
  move_cursor(1, DIALOGUE_ROW);
  print_centered("Insert disk number %i and press SPACE BAR,", state.disk_number);
  print_centered("or press ESC to abort.");
  const int key = read_key();
  clear_window();
  move_cursor(1, DIALOGUE_ROW);
  print_centered("Checking disk...");
  if (key == KEY_ESCAPE) abort_by_user();
  insert_next_disk(path);
}

// The progress screen after a disk change, with the cursor where the
// running count is written.
void redraw_progress_screen() {
  clear_window();
  move_cursor(1, PROGRESS_ROW);
  print_centered("Installing from disk number %i.", state.disk_number);
  print_centered("%s", "");
  print_centered("Installed          bytes of %8li.", static_cast<long>(state.product.total_size));
  move_cursor(COUNTER_COLUMN, cursor_row() - 1);
}

// Reads a record in place with a plain stream read, for the name scan: a
// short read leaves the rest of `bytes` as it was, and fails with `point`
// unless a volume cut explains it.
void scan_record(std::uint8_t* bytes, std::size_t size, ErrorPoint point) {
  if (read_stream(bytes, size, state.archive_file) < size &&
      !(stream_at_end(state.archive_file) && state.product.volume_count != 0))
    fail(point);
}

// Refills input_buffer and hands out its first byte.
std::uint8_t refill_and_take(std::uint32_t remaining) {
  const std::int32_t volume_size = state.product.volume_size;
  const std::uint32_t first_request =
      std::min<std::uint32_t>(remaining, static_cast<std::uint32_t>(INPUT_BUFFER_SIZE));

  std::uint32_t position = tell_stream(state.archive_file);
  // Signed and wide: a first volume longer than volume_size makes the cut
  // negative, and then nothing is read here.
  std::int64_t request = first_request;
  if (volume_size > 0 && std::int64_t{position} + request > volume_size)
    request = std::int64_t{volume_size} - position;
  seek_to(position);
  std::size_t got = request > 0 ? read_stream(input_buffer.data(), static_cast<std::size_t>(request),
                                              state.archive_file)
                                : 0;
  if (got == 0) {
    advance_volume();
    position = tell_stream(state.archive_file);
    seek_to(position);
    std::uint32_t second_request = first_request;
    if (volume_size > 0 && second_request > static_cast<std::uint32_t>(volume_size))
      second_request = static_cast<std::uint32_t>(volume_size);
    got = read_stream(input_buffer.data(), second_request, state.archive_file);
  }

  input_index = 0;
  input_count = static_cast<std::int16_t>(got);
  if (got == 0) return BYTE_WHEN_NOTHING_READ;  // the next call refills again
  --input_count;
  return input_buffer[input_index++];
}

}  // namespace

std::uint32_t mz_image_length(const std::uint8_t* header_6_bytes) {
  const std::uint32_t last_page_bytes = load_u16(header_6_bytes + 2);
  const std::uint32_t pages = load_u16(header_6_bytes + 4);
  if (last_page_bytes == 0) return pages * MZ_PAGE;
  return (pages - 1) * MZ_PAGE + last_page_bytes;  // 32-bit: 0 pages wraps, as on DOS
}

std::uint32_t file_length_of(const char* path) {
  const int handle = open_handle_read(path);
  if (handle < 0) return 0;
  const std::int32_t length = handle_length(handle);
  close_handle(handle);
  return length < 0 ? 0 : static_cast<std::uint32_t>(length);
}

void locate_archive() {
  close_archive_file();
  const char* path = archive_path_or_fail(EXE_OPEN_FAILED);
  insert_disk_holding(path);  // a changer puts in the diskette holding it
  state.volume_end = file_length_of(path);
  const bool exe = has_exe_suffix(path, text_length(state.archive_path));

  Stream* file = open_stream(path, "rb");
  if (file == nullptr) {
    if (exe) fail(EXE_OPEN_FAILED);
    state.archive_start = 0;  // read_archive_header reports the failure
    return;
  }
  // A host program file is measured by its ELF header, whatever its name.
  std::uint32_t image_length = 0;
  if (measure_elf_image(file, image_length)) {
    state.archive_file = file;
    settle_archive_start(image_length);
    return;
  }
  if (!exe) {
    close_stream(file);
    state.archive_start = 0;
    return;
  }
  state.archive_file = file;
  seek_to(0);
  std::array<std::uint8_t, MZ_HEADER_READ> header{};
  read_archive(header.data(), 1, MZ_HEADER_READ);
  settle_archive_start(mz_image_length(header.data()));
}

void locate_own_archive(const char* own_program_file) {
  close_archive_file();
  state.volume_end = file_length_of(own_program_file);
  state.archive_file = open_stream(own_program_file, "rb");
  if (state.archive_file == nullptr) fail(EXE_OPEN_FAILED);
  std::uint32_t image_length = 0;
  // An image that cannot be measured, or that would end beyond the file,
  // has nothing behind it.
  if (!measure_elf_image(state.archive_file, image_length) || image_length > state.volume_end)
    image_length = state.volume_end;
  settle_archive_start(image_length);
}

void read_archive_header() {
  if (state.archive_start == 0) {
    close_archive_file();  // an ".EXE" whose header gives an empty image was left open
    state.archive_file = open_stream(archive_path_or_fail(ARCHIVE_OPEN_FAILED), "rb");
    if (state.archive_file == nullptr) fail(ARCHIVE_OPEN_FAILED);
  } else {
    // A named program file with nothing behind its image was closed again.
    if (state.archive_file == nullptr ||
        state.archive_start > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
      fail(ARCHIVE_OPEN_FAILED);
    seek_to(state.archive_start);
  }

  volume_count_pending = true;
  if (check_archive_magic() == 0) fail(NOT_AN_ARCHIVE);
  std::array<std::uint8_t, ARCHIVE_HEADER_SIZE> header{};
  std::copy(ARCHIVE_MAGIC.begin(), ARCHIVE_MAGIC.end(), header.begin());
  read_archive(header.data() + ARCHIVE_MAGIC.size(), 1,
               static_cast<std::uint16_t>(ARCHIVE_HEADER_SIZE - ARCHIVE_MAGIC.size()));
  state.header = parse_archive_header(header.data());
  if (state.header.format_version < FIRST_FORMAT_VERSION) fail(FORMAT_TOO_OLD);

  std::array<std::uint8_t, PRODUCT_INFO_SIZE> product{};
  read_archive(product.data(), 1, PRODUCT_INFO_SIZE);
  state.product = parse_product_info(product.data());
  volume_count_pending = false;
  // A later volume opened while the size was not known is cut now.
  if (state.volume_number > 1) state.volume_end = cut_to_volume_size(state.volume_end);
  if (state.header.format_version >= NOTES_FORMAT_VERSION) {
    std::array<std::uint8_t, PRODUCT_NOTES_SIZE> notes{};
    read_archive(notes.data(), 1, PRODUCT_NOTES_SIZE);
    state.notes = parse_product_notes(notes.data());
  }
}

int check_archive_magic() {
  std::array<char, 4> magic{};
  read_archive(magic.data(), 1, static_cast<std::uint16_t>(magic.size()));
  return magic == ARCHIVE_MAGIC ? 1 : 0;
}

void read_archive(void* buffer, std::uint16_t size, std::uint16_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  auto total = static_cast<std::uint16_t>(size * count);
  while (total > 0) {
    advance_volume();
    const std::uint32_t position = tell_stream(state.archive_file);
    seek_to(position);
    // A block never crosses the end of a volume.
    std::uint32_t chunk = total;
    if (std::uint64_t{position} + total > state.volume_end) chunk = state.volume_end - position;
    const std::size_t got = read_stream(out, chunk, state.archive_file);
    if (got == 0 && tell_stream(state.archive_file) < state.volume_end) fail(READ_YIELDED_NOTHING);
    total = static_cast<std::uint16_t>(total - got);
    out += got;
  }
}

std::span<const std::uint8_t> read_archive_in_place(std::uint16_t count) {
  if (count == 0) return {};
  advance_volume();
  const std::uint32_t position = tell_stream(state.archive_file);
  seek_to(position);
  if (std::uint64_t{position} + count > state.volume_end) return {};
  const std::span<const std::uint8_t> bytes = read_stream_in_place(state.archive_file, count);
  if (bytes.size() == count) return bytes;
  seek_to(position);  // the file ends before volume_end: read_archive reads it again and reports it
  return {};
}

void advance_volume() {
  if (tell_stream(state.archive_file) < state.volume_end) return;
  close_archive_file();
  ++state.volume_number;
  const bool beyond_count = state.volume_number > static_cast<int>(state.product.volume_count);
  if (beyond_count && !volume_count_pending) fail(NO_FURTHER_VOLUME);

  // The next volume's name: the last three characters become its number.
  char* path = archive_path_or_fail(VOLUME_OPEN_FAILED);
  const std::size_t length = text_length(state.archive_path);
  if (length < VOLUME_DIGITS) fail(VOLUME_OPEN_FAILED);  // no room for the digits
  const int number = state.volume_number;
  path[length - 3] = static_cast<char>('0' + number / 100 % 10);
  path[length - 2] = static_cast<char>('0' + number / 10 % 10);
  path[length - 1] = static_cast<char>('0' + number % 10);

  // At hand on the same disk: no prompt, the screen untouched.
  const std::uint32_t length_at_hand = file_length_of(path);
  if (length_at_hand > 0) {
    state.volume_end = cut_to_volume_size(length_at_hand);
    state.archive_file = open_stream(path, "rb");
    if (state.archive_file == nullptr) fail(VOLUME_OPEN_FAILED);
    return;
  }
  if (beyond_count) fail(NO_FURTHER_VOLUME);  // no prompt for a volume the archive may not have

  ++state.disk_number;
  // A changer inserts the disk holding the volume, where a person would.
  insert_disk_holding(path);
  while ((state.volume_end = file_length_of(path)) == 0) ask_for_disk(path);
  state.volume_end = cut_to_volume_size(state.volume_end);
  state.archive_file = open_stream(path, "rb");
  if (state.archive_file == nullptr) fail(VOLUME_OPEN_FAILED_AFTER_PROMPT);
  redraw_progress_screen();
}

std::uint8_t read_archive_byte(std::uint32_t remaining) {
  // The decoder's hot path: one comparison, no platform call.
  if (input_count >= 1) {
    --input_count;
    return input_buffer[input_index++];
  }
  return refill_and_take(remaining);
}

std::span<const std::uint8_t> archive_bytes_buffered() {
  return {input_buffer.data() + input_index, static_cast<std::size_t>(std::max<std::int16_t>(input_count, 0))};
}

void take_archive_bytes(std::size_t count) {
  const auto taken = static_cast<std::int16_t>(std::min<std::size_t>(count, archive_bytes_buffered().size()));
  input_index = static_cast<std::uint16_t>(input_index + taken);
  input_count = static_cast<std::int16_t>(input_count - taken);
}

int archive_has_entry(const char* name) {
  const std::uint32_t start = tell_stream(state.archive_file);
  std::uint32_t position = start;
  int found = 0;
  for (int i = 1; i <= state.header.entry_count && position < state.volume_end &&
                  i <= ENTRIES_SCANNED && found == 0;
       ++i) {
    // This scan does not cross volumes; a record cut short by the end of a
    // volume keeps what the earlier record left in the rest of it.
    std::array<std::uint8_t, ENTRY_HEADER_SIZE> header{};
    store_entry_header(state.entry_header, header.data());
    scan_record(header.data(), header.size(), ENTRY_HEADER_UNREADABLE);
    state.entry_header = parse_entry_header(header.data());

    std::array<std::uint8_t, ENTRY_INFO_SIZE> info{};
    store_entry_info(state.entry_info, info.data());
    scan_record(info.data(), info.size(), ENTRY_INFO_UNREADABLE);
    state.entry_info = parse_entry_info(info.data());

    // Forward only, and never beyond what a 32-bit signed offset reaches.
    const std::uint64_t next =
        std::min<std::uint64_t>(std::uint64_t{tell_stream(state.archive_file)} + state.entry_header.packed_size,
                                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()));
    seek_to(static_cast<std::uint32_t>(next));
    position = tell_stream(state.archive_file);
    if (equal_dos_names_ignoring_case(state.entry_header.name.c_str(), name)) found = 1;
  }
  seek_to(start);
  return found;
}

void reset_archive_reader() {
  input_count = 0;
  input_index = 0;
  volume_count_pending = false;
}

}  // namespace pinstall
