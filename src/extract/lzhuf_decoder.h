// The LZHUF decoding core, one piece of code for the installer and for the
// archive tool. It is a template over where packed bytes come from and
// where produced bytes go, so each user gets its own fully inlined copy:
//
//   source(packed_left) -> std::uint8_t   the next packed byte; called only
//                                         while packed_left > 0, with its value
//   sink(byte)                            takes every produced byte, in order
//
// All state lives in an LzhufDecoderState with fixed arrays; nothing is
// allocated. Keep one state object for a whole archive: ring positions
// 4,066..4,095 are not reset between entries and a damaged or unusual
// stream may copy from what the previous entry left there (zero at first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "extract/lzhuf_format.h"
#include "extract/lzhuf_tree.h"

namespace pinstall {

// Called with the entry's size and the bytes produced so far.
using LzhufProgress = void (*)(std::uint32_t entry_size, std::uint32_t produced);

inline constexpr std::uint32_t PROGRESS_STEP = 1024;

struct LzhufDecoderState {
  AdaptiveTree tree;
  std::array<std::uint8_t, RING_SIZE> ring_buffer;
  std::uint16_t ring_pos;  // where the next byte goes, below RING_SIZE
  std::uint16_t bit_buffer;  // bits read ahead; the next bit is the top one
  std::uint8_t bit_count;  // valid bits in bit_buffer
  std::uint32_t packed_left;  // packed bytes of this entry not yet taken
  std::uint32_t progress_mark;  // produced count above which progress is next called
};

// Keeps at least 9 bits in bit_buffer; past the packed data, zero bits.
template <typename ByteSource>
inline void refill_bits(LzhufDecoderState& d, ByteSource& source) {
  while (d.bit_count <= 8) {
    std::uint8_t byte = 0;
    if (d.packed_left > 0) {
      byte = source(d.packed_left);
      --d.packed_left;
    }
    d.bit_buffer = static_cast<std::uint16_t>(d.bit_buffer | (byte << (8 - d.bit_count)));
    d.bit_count = static_cast<std::uint8_t>(d.bit_count + 8);
  }
}

// Takes the next `count` bits, 1 to 8, most significant first.
template <typename ByteSource>
inline unsigned read_bits(LzhufDecoderState& d, ByteSource& source, unsigned count) {
  refill_bits(d, source);
  const unsigned bits = d.bit_buffer >> (16 - count);
  d.bit_buffer = static_cast<std::uint16_t>(d.bit_buffer << count);
  d.bit_count = static_cast<std::uint8_t>(d.bit_count - count);
  return bits;
}

template <typename ByteSource>
inline unsigned read_bit(LzhufDecoderState& d, ByteSource& source) {
  return read_bits(d, source, 1);
}

template <typename ByteSource>
inline unsigned read_8_bits(LzhufDecoderState& d, ByteSource& source) {
  return read_bits(d, source, 8);
}

// Walks the tree from the root to a leaf, then counts the symbol.
template <typename ByteSource>
inline unsigned decode_symbol(LzhufDecoderState& d, ByteSource& source) {
  unsigned c = d.tree.node_child[ROOT_NODE];
  while (c < NODE_COUNT) c = d.tree.node_child[c + read_bit(d, source)];
  const unsigned symbol = c - NODE_COUNT;
  update_tree(d.tree, symbol);
  return symbol;
}

// A distance 0..4,095: the prefix code of its upper six bits, then its
// lower six bits, most significant first.
template <typename ByteSource>
inline unsigned decode_position(LzhufDecoderState& d, ByteSource& source) {
  unsigned i = read_8_bits(d, source);
  const unsigned upper = POSITION_CODE.position_upper[i];
  // The first 8 bits hold the code and 8 - length low bits; read the rest.
  for (unsigned n = POSITION_CODE.position_code_length[i] - 2u; n > 0; --n)
    i = 2 * i + read_bit(d, source);
  return (upper << POSITION_LOW_BITS) | (i & ((1u << POSITION_LOW_BITS) - 1));
}

// Decodes one entry: `unpacked_size` bytes from `packed_length` packed
// bytes. Returns the count produced, which is larger than unpacked_size
// only when damaged data ends in a match that runs past it (the whole match
// is still produced). Unpacked size 0 returns at once without reading.
template <typename ByteSource, typename ByteSink>
std::uint32_t decode_lzhuf(LzhufDecoderState& d, std::uint32_t unpacked_size,
                           std::uint32_t packed_length, ByteSource& source, ByteSink& sink,
                           LzhufProgress progress) {
  d.packed_left = packed_length;
  d.bit_buffer = 0;
  d.bit_count = 0;
  if (unpacked_size == 0) return 0;

  init_tree(d.tree);
  for (unsigned i = 0; i < RING_START; ++i) d.ring_buffer[i] = RING_FILL;
  d.ring_pos = RING_START;
  d.progress_mark = 0;

  std::uint32_t produced = 0;
  while (produced < unpacked_size) {
    const unsigned symbol = decode_symbol(d, source);
    if (symbol < FIRST_MATCH_SYMBOL) {
      const auto byte = static_cast<std::uint8_t>(symbol);
      sink(byte);
      d.ring_buffer[d.ring_pos] = byte;
      d.ring_pos = static_cast<std::uint16_t>((d.ring_pos + 1) % RING_SIZE);
      produced += 1;
    } else {
      const unsigned distance = decode_position(d, source);
      const unsigned from = (d.ring_pos + RING_SIZE - distance - 1) % RING_SIZE;
      const unsigned length = symbol - FIRST_MATCH_SYMBOL + MIN_MATCH;
      // Byte by byte: a match closer than its length repeats what it writes.
      for (unsigned k = 0; k < length; ++k) {
        const std::uint8_t byte = d.ring_buffer[(from + k) % RING_SIZE];
        sink(byte);
        d.ring_buffer[d.ring_pos] = byte;
        d.ring_pos = static_cast<std::uint16_t>((d.ring_pos + 1) % RING_SIZE);
      }
      produced += length;
    }
    if (progress != nullptr && produced > d.progress_mark) {
      progress(unpacked_size, produced);
      d.progress_mark += PROGRESS_STEP;
    }
  }
  return produced;
}

// A packed stream in memory, for the archive tool, tests and benchmarks.
// Pass bytes.size() as packed_length: the core asks for no more than that.
struct MemoryByteSource {
  std::span<const std::uint8_t> bytes;
  std::size_t taken = 0;
  std::uint8_t operator()(std::uint32_t /*packed_left*/) { return bytes[taken++]; }
};

}  // namespace pinstall
