// A straightforward LZHUF decoder for the installer's variant, written from
// the algorithm's description and nothing else: one bit at a time through a
// function, a linear search for the node to swap with, the rebuild as
// described, and per byte the operations the description names: the next
// packed byte from the archive reader, crc_update, write_output_byte. It is
// the yardstick of the decoder benchmark and a second opinion in the tests;
// the installer never uses it.
#pragma once

#include <cstdint>

namespace bench {

// Where the baseline takes packed bytes (read_archive_byte: called only
// while bytes are left, with the count left), and where it puts every
// produced byte, in order (write_output_byte, with the entry's size).
using BaselineReadByte = std::uint8_t (*)(void* context, std::uint32_t packed_left);
using BaselineWriteByte = void (*)(void* context, std::uint8_t byte, std::uint32_t entry_size);
using BaselineProgress = void (*)(std::uint32_t entry_size, std::uint32_t produced);

struct BaselineIo {
  BaselineReadByte read_byte;
  BaselineWriteByte write_byte;
  void* context;
  BaselineProgress progress;  // may be null
};

struct BaselineResult {
  std::uint32_t produced;  // bytes produced, the last match whole
  std::uint16_t checksum;  // of every produced byte, as crc_update left it in state.running_crc
  std::uint32_t packed_left;  // packed bytes never taken
};

// Decodes one entry, every produced byte folded into state.running_crc by
// the installer's crc_update. The ring keeps its last 30 positions from the
// call before, as the installer's does; baseline_reset clears them.
BaselineResult baseline_decode(std::uint32_t unpacked_size, std::uint32_t packed_length, const BaselineIo& io);
void baseline_reset();

}  // namespace bench
