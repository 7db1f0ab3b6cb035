// The installer's compressed-entry decoder: the shared LZHUF core fed by
// the archive's byte reader and writing through the 16,384-byte output
// buffer into state.output_file, with every byte in state.running_crc.
#pragma once

#include <cstdint>

namespace pinstall {

// Decodes one entry of `unpacked_size` bytes from `packed_length` archive
// bytes; returns the count produced.
std::uint32_t decode_entry(std::uint32_t unpacked_size, std::uint32_t packed_length);
// Buffered writer into state.output_file; flushes at 16,384 bytes and at
// the entry's last byte.
void write_output_byte(std::uint8_t byte, std::uint32_t entry_size);

// Test support: back to the state at program start (ring tail zero).
void reset_decoder();

}  // namespace pinstall
