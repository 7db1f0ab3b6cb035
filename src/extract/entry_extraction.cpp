// One archive entry becomes one installed file: the ChunkHeader is checked,
// the path is built below the destination with up to two subdirectories,
// the bytes are copied or decoded into a staged file beside the target,
// which gets its stored date and time on a second opening and takes the
// target's name only once its checksum is found right.
#include "extract/entry_extraction.h"

#include <cstring>
#include <span>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "dialogue/messages.h"
#include "codec/checksum.h"
#include "extract/decoder.h"
#include "platform/console.h"
#include "platform/disk_files.h"

namespace pinstall {

namespace {

constexpr std::uint32_t COPY_BLOCK_SIZE = 16384;
// The destination and the three name fields always fit with room to spare.
constexpr std::size_t ENTRY_PATH_SIZE = 256;

std::uint8_t copy_buffer[COPY_BLOCK_SIZE];

struct EntryPath {
  char text[ENTRY_PATH_SIZE];
  std::size_t length;
};

void append(EntryPath& path, const char* text) {
  const std::size_t length = std::strlen(text);
  if (path.length + length >= ENTRY_PATH_SIZE) report_fatal_error(2, 1);
  std::memcpy(path.text + path.length, text, length + 1);
  path.length += length;
}

void append_subdirectory(EntryPath& path, const char* subdirectory) {
  if (subdirectory[0] == '\0') return;
  append(path, subdirectory);
  make_directory(path.text);  // an existing directory is normal; a failure shows at the open
  append(path, "\\");
}

// The next block of stored data: in place in the archive's read-ahead when
// it lies whole in the current volume, else assembled in copy_buffer.
const std::uint8_t* read_stored_block(std::uint16_t block) {
  const std::span<const std::uint8_t> in_place = read_archive_in_place(block);
  if (!in_place.empty()) return in_place.data();
  read_archive(copy_buffer, block, 1);
  return copy_buffer;
}

ChunkHeader read_chunk_header() {
  std::uint8_t bytes[CHUNK_HEADER_SIZE];
  read_archive(bytes, CHUNK_HEADER_SIZE, 1);
  return parse_chunk_header(bytes);
}

// An archive names files, never places: each name must be one plain
// component, or the archive could write outside the destination.
void check_entry_names() {
  const bool plain = is_plain_component(state.entry_header.name.c_str(), false) &&
                     is_plain_component(state.entry_info.subdirectory_1.c_str(), true) &&
                     is_plain_component(state.entry_info.subdirectory_2.c_str(), true);
  if (!plain) report_fatal_error(1, 3);
}

}  // namespace

bool is_plain_component(const char* name, bool may_be_empty) {
  if (name[0] == '\0') return may_be_empty;
  // No DOS name begins with a dot; on the host such a name is ".", "..",
  // or a hidden file such as a shell's start-up file.
  if (name[0] == '.') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7F || byte == '\\' || byte == '/' || byte == ':') return false;
  }
  return true;
}

void show_bytes_installed() {
  move_cursor(COUNTER_COLUMN, cursor_row());
  console_print("%8li", static_cast<long>(static_cast<std::int32_t>(state.bytes_installed)));
}

// The file's blocks may reach the disk in larger writes (gathered by the
// stream, or held where the archive's read-ahead lent them); the last of
// them is written here, so that a failure is still this copy's error.
void copy_stored_data(std::uint32_t length) {
  state.running_crc = CRC_INITIAL;
  gather_stream_writes(state.output_file);
  while (length != 0) {
    const std::uint32_t block = length > COPY_BLOCK_SIZE ? COPY_BLOCK_SIZE : length;
    const std::uint8_t* bytes = read_stored_block(static_cast<std::uint16_t>(block));
    state.running_crc = crc_block(state.running_crc, bytes, block);
    if (write_stream(bytes, block, state.output_file) != block) report_fatal_error(2, 3);
    state.bytes_installed += block;
    show_bytes_installed();
    length -= block;
  }
  if (flush_stream(state.output_file) != 0) report_fatal_error(2, 3);
}

void extract_entry() {
  const ChunkHeader chunk = read_chunk_header();
  if (chunk.magic != CHUNK_MAGIC) report_fatal_error(1, 2);
  check_entry_names();

  EntryPath path{{}, 0};
  append(path, state.destination_path.data());
  if (path.length == 0 || path.text[path.length - 1] != '\\') append(path, "\\");
  append_subdirectory(path, state.entry_info.subdirectory_1.c_str());
  append_subdirectory(path, state.entry_info.subdirectory_2.c_str());
  append(path, state.entry_header.name.c_str());

  state.output_file = open_staged_stream(path.text);
  if (state.output_file == nullptr) report_fatal_error(2, 1);
  const std::uint32_t data_length = state.entry_header.packed_size - static_cast<std::uint32_t>(CHUNK_HEADER_SIZE);
  switch (chunk.method) {
    case METHOD_STORED:
      copy_stored_data(data_length);
      break;
    case METHOD_UNSUPPORTED:
      report_fatal_error(3, 5);
    case METHOD_LZHUF:
      decode_entry(state.entry_header.unpacked_size, data_length);
      state.bytes_installed += state.entry_header.unpacked_size;
      show_bytes_installed();
      break;
    default:
      report_fatal_error(3, 2);
  }
  close_stream(state.output_file);

  state.output_file = reopen_staged_stream();
  if (state.output_file == nullptr) report_fatal_error(2, 2);
  set_file_time(stream_handle(state.output_file), state.entry_info.file_time, state.entry_info.file_date);
  close_stream(state.output_file);
  state.output_file = nullptr;
}

void put_entry_in_place() {
  if (put_staged_file_in_place() != 0) report_fatal_error(2, 1);
}

}  // namespace pinstall
