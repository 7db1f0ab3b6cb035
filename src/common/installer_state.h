// The program-wide state of one installer run: one static record, zero at
// start except where an initial value is given. Nothing of it is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/archive_format.h"
#include "platform/drive_map.h"

namespace pinstall {

struct Stream;

inline constexpr std::size_t PATH_TEXT_SIZE = 128;  // 127 characters and the zero
using PathText = std::array<char, PATH_TEXT_SIZE>;
// The archive's path is a host path (the file named on the command line or
// the program's own file, and its volumes beside it): bounded by the host,
// not by DOS's 128 bytes.
using HostPathText = std::array<char, HOST_PATH_SIZE>;

// Called by the decoder about every 1,024 bytes with the entry's size and
// the bytes produced so far.
using ProgressCallback = void (*)(std::uint32_t entry_size, std::uint32_t produced);

struct InstallerState {
  HostPathText archive_path{};
  PathText rerun_command{};
  PathText destination_path{};
  char target_drive = 'C';
  std::uint16_t auto_mode = 0;
  std::uint8_t exit_status = 0;
  ProgressCallback progress_callback = nullptr;
  Stream* archive_file = nullptr;
  std::uint32_t archive_start = 0;
  std::uint32_t volume_end = 0;
  std::int16_t volume_number = 1;
  std::int16_t disk_number = 1;
  ArchiveHeader header{};
  ProductInfo product{};
  ProductNotes notes{};
  EntryHeader entry_header{};
  EntryInfo entry_info{};
  Stream* output_file = nullptr;
  std::uint16_t running_crc = 0;
  std::uint32_t bytes_installed = 0;
};

extern InstallerState state;

// Back to the values at program start (tests run many installations in
// one process).
void reset_installer_state();

// Bounded text helpers for the path buffers: false when the result would
// not fit, and the buffer is then unchanged.
bool copy_text(std::span<char> target, const char* text);
bool append_text(std::span<char> target, const char* text);
std::size_t text_length(std::span<const char> text);

}  // namespace pinstall
