// The installer's compressed-entry decoder: the shared LZHUF core fed by
// the archive's byte reader, writing its blocks (and a last shorter one)
// into state.output_file, every byte in state.running_crc.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"

namespace pinstall {

// Decodes one entry of `unpacked_size` bytes from `packed_length` archive
// bytes, but never more than decodable_size allows; returns the count
// produced.
std::uint32_t decode_entry(std::uint32_t unpacked_size, std::uint32_t packed_length);
// How far an entry is decoded: its size, unless that lies beyond both what
// its packed bytes give by themselves (24 bytes each at most: a 30-byte
// match in a 1-bit symbol and a 9-bit distance, the two bytes read ahead
// counted) and `space_left`. Only the zero bits that follow the packed data
// can reach further. A sound stream may leave much of its file to them, but
// its file fits the space its archive states; a hostile size (up to 4 GiB
// from a few packed bytes) is cut there and fails the checksum test.
std::uint32_t decodable_size(std::uint32_t unpacked_size, std::uint32_t packed_length, std::uint32_t space_left);
// The bytes an installation may still write: the smaller of the product's
// two stated requirements, less `bytes_before`, those of the entries
// before. Each requirement is at least the sum of the entries' sizes, and
// the free-space test accepted one of them for the destination drive.
std::uint32_t space_left_for_entry(const ProductInfo& product, std::uint32_t bytes_before);
// Buffered writer into state.output_file; flushes at 16,384 bytes and at
// the entry's last byte.
void write_output_byte(std::uint8_t byte, std::uint32_t entry_size);

// Test support: back to the state at program start (ring tail zero).
void reset_decoder();

}  // namespace pinstall
