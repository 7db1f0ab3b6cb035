// The installer's compressed-entry decoder: the shared LZHUF core fed by
// the archive's byte reader, writing its blocks (and a last shorter one)
// into state.output_file, every byte in state.running_crc.
#pragma once

#include <cstdint>

namespace pinstall {

// Decodes one entry of `unpacked_size` bytes from `packed_length` archive
// bytes, but never more than decodable_size says; returns the count produced.
std::uint32_t decode_entry(std::uint32_t unpacked_size, std::uint32_t packed_length);
// The most an entry's packed bytes can restore: a sound stream gives at
// most 24 bytes per packed byte (a 30-byte match in a 1-bit symbol and a
// 9-bit distance), counting the two bytes read ahead. A size beyond that
// could only come from the zero bits after the packed data: decoding them
// would fill the disk with garbage (up to 4 GiB from a few packed bytes)
// before the checksum test ends the run, as it then does at once.
std::uint32_t decodable_size(std::uint32_t unpacked_size, std::uint32_t packed_length);
// Buffered writer into state.output_file; flushes at 16,384 bytes and at
// the entry's last byte.
void write_output_byte(std::uint8_t byte, std::uint32_t entry_size);

// Test support: back to the state at program start (ring tail zero).
void reset_decoder();

}  // namespace pinstall
