// The LZHUF decoding core, one piece of code for the installer and for the
// archive tool. It is a template over where packed bytes come from and
// where produced bytes go, so each user gets its own fully inlined copy:
//
//   source(packed_left) -> std::uint8_t   the next packed byte; called only
//                                         while packed_left > 0, with its value
//   source.buffered()                     optional, with source.take(count):
//     -> std::span<const std::uint8_t>    bytes at hand that can be taken
//                                         without a read, handed out by take
//   sink(bytes, count)                    takes the produced bytes in order,
//     or sink(byte)                       in blocks of OUTPUT_BLOCK_SIZE and
//                                         a last shorter one, or one by one
//
// A source with buffered bytes is read ahead in whole words, yet it is
// asked for exactly the bytes, and at exactly the moments, that a reader
// taking one byte at a time would ask for: at most two bytes ahead of the
// bits used, and never past the entry's packed length.
//
// All state lives in an LzhufDecoderState with fixed arrays; nothing is
// allocated. Keep one state object for a whole archive: ring positions
// 4,066..4,095 are not reset between entries and a damaged or unusual
// stream may copy from what the previous entry left there (zero at first).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "codec/lzhuf_format.h"
#include "codec/lzhuf_decoding_tree.h"

#if defined(__GNUC__) && !defined(__clang__)
#define PINSTALL_NO_CLONE [[gnu::noclone]]
#else
#define PINSTALL_NO_CLONE
#endif

namespace pinstall {

// Called with the entry's size and the bytes produced so far.
using LzhufProgress = void (*)(std::uint32_t entry_size, std::uint32_t produced);

inline constexpr std::uint32_t PROGRESS_STEP = 1024;
// Produced bytes are handed over in blocks this large: for the installer
// each block is one write, large enough that writing costs little.
inline constexpr std::size_t OUTPUT_BLOCK_SIZE = 256 * 1024;

// The dictionary is kept as a straight line rather than a ring: the last
// RING_SIZE bytes produced, then the block being produced. A match then
// copies from a fixed distance back without wrapping. The slack takes the
// last symbol's overrun of the block and a match copied in whole words.
inline constexpr std::size_t WINDOW_SLACK = 64;
inline constexpr std::size_t WINDOW_SIZE = RING_SIZE + OUTPUT_BLOCK_SIZE + WINDOW_SLACK;

// Where a bit reader stands in its entry's packed bytes. It is wanted only
// when the bytes at hand run out and at the entry's end, so it is kept in
// memory, in the decoder state, rather than in registers beside the bits,
// where it would push out values that every symbol needs.
struct LzhufInputPosition {
  std::uint32_t packed_length;
  // Packed bytes not yet in the bit buffer; when reading ahead, not
  // counting the buffered bytes from untaken_from on.
  std::uint32_t unloaded;
  std::uint32_t zero_bytes;  // zero bytes put in after the packed data
  // From here to the reader's next byte: bytes in the bit buffer that the
  // source has not handed out yet.
  const std::uint8_t* untaken_from;
};

struct LzhufDecoderState {
  LzhufDecodingTree tree;
  // Ring positions RING_START..4,095 as the previous entry left them.
  std::array<std::uint8_t, MAX_MATCH> ring_tail;
  std::array<std::uint8_t, WINDOW_SIZE> window;
  std::uint64_t bit_buffer;  // bits read ahead; the next bit is the top one
  std::uint8_t bit_count;  // valid bits in bit_buffer
  std::uint32_t packed_left;  // packed bytes of this entry not yet taken
  LzhufInputPosition input;  // the bit reader's, while an entry is decoded
};

template <typename Source>
concept BufferedByteSource = requires(Source& source, std::size_t count) {
  { source.buffered() } -> std::convertible_to<std::span<const std::uint8_t>>;
  source.take(count);
};

// The packed bits of one entry, most significant bit of each byte first,
// then zero bits without end. Every read keeps at least 9 bits at hand
// first, as the algorithm's 16-bit reader does; more come in only from
// bytes already buffered, and those are taken from the source afterwards.
template <typename ByteSource, bool read_ahead = BufferedByteSource<ByteSource>>
class LzhufBitReader {
 public:
  LzhufBitReader(ByteSource& source, LzhufInputPosition& input, std::uint32_t packed_left, std::uint64_t bits = 0,
                 unsigned count = 0)
      : source_(source), input_(input), bits_(bits), count_(count) {
    input_ = {packed_left, packed_left, 0, nullptr};
    if constexpr (read_ahead) look_at_buffer();
  }

  unsigned read_bit() {
    if (count_ <= 8) refill();
    const auto bit = static_cast<unsigned>(bits_ >> 63);
    bits_ <<= 1;
    --count_;
    return bit;
  }

  unsigned read_8_bits() {
    if (count_ <= 8) refill();
    const auto bits = static_cast<unsigned>(bits_ >> 56);
    bits_ <<= 8;
    count_ -= 8;
    return bits;
  }

  // Brings buffered bytes in when fewer than 32 bits are at hand, so that
  // the fast paths of peek and skip apply; never asks the source to read.
  void top_up() {
    if constexpr (read_ahead) {
      if (count_ >= 32) return;
      if (end_ - next_ >= 8) [[likely]] {
        load_word();
      } else if (next_ != end_) {
        hold(load_last_bytes(*this));
      }
    }
  }

  // The next n bits (1 to 16) without taking them, and taking them: only
  // while at least n + 8 bits are at hand, when n reads would not refill.
  unsigned peek(unsigned n) const { return static_cast<unsigned>(bits_ >> (64 - n)); }
  void skip(unsigned n) {
    bits_ <<= n;
    count_ -= n;
  }

  // Goes on from where a copy of this reader has read to.
  void continue_from(const LzhufBitReader& copy) {
    bits_ = copy.bits_;
    count_ = copy.count_;
    next_ = copy.next_;
    end_ = copy.end_;
  }

  std::uint64_t bits() const { return bits_; }
  unsigned count() const { return count_; }
  // Packed bytes not yet taken from the source, when reading ahead is off.
  std::uint32_t packed_left() const { return input_.unloaded; }

  // Packed bytes not yet in bits_.
  std::uint32_t unloaded() const {
    if constexpr (read_ahead) {
      return input_.unloaded - static_cast<std::uint32_t>(next_ - input_.untaken_from);
    } else {
      return input_.unloaded;
    }
  }

  // Ends the entry's reading after a symbol (whose last read is one bit):
  // takes from the source the bytes the one-byte reader would have taken by
  // now, and returns how many packed bytes remain untaken.
  std::uint32_t finish() {
    if constexpr (!read_ahead) {
      return input_.unloaded;
    } else {
      // The one-byte reader had at least 9 bits before the last read, so
      // it stands at most 15 bits past the bits used, in whole bytes.
      const std::uint64_t loaded = std::uint64_t{input_.packed_length - unloaded()} + input_.zero_bytes;
      const std::uint64_t used = 8 * loaded - count_;
      const std::uint64_t taken = std::min<std::uint64_t>(input_.packed_length, (used + 15) / 8);
      const std::uint64_t taken_before = input_.packed_length - input_.unloaded;
      source_.take(static_cast<std::size_t>(taken - taken_before));
      input_.unloaded = unloaded();
      input_.untaken_from = next_;
      return static_cast<std::uint32_t>(input_.packed_length - taken);
    }
  }

 private:
  // Called when at most 8 bits are at hand: brings at least 9.
  void refill() {
    if constexpr (read_ahead) {
      if (end_ - next_ >= 8) [[likely]] {
        load_word();  // at least 56 bits
      } else {
        hold(refill_slowly(*this));
      }
    } else {
      while (count_ <= 8) {
        std::uint8_t byte = 0;
        if (input_.unloaded > 0) {
          byte = source_(input_.unloaded);
          --input_.unloaded;
        } else {
          ++input_.zero_bytes;
        }
        load_byte(byte);
      }
    }
  }

  // What a reader holds in registers while it decodes.
  struct Held {
    std::uint64_t bits;
    unsigned count;
    const std::uint8_t* next;
    const std::uint8_t* end;
  };
  Held held() const { return {bits_, count_, next_, end_}; }
  void hold(const Held& held) {
    bits_ = held.bits;
    count_ = held.count;
    next_ = held.next;
    end_ = held.end;
  }

  // The slow ways of loading bits, out of line and on a copy of the reader,
  // so that the decoding loop keeps its registers for its own work: the
  // last few buffered bytes one at a time, and the source asked for more.
  [[gnu::noinline]] static Held load_last_bytes(LzhufBitReader reader) {
    reader.load_buffered();
    return reader.held();
  }
  [[gnu::noinline]] static Held refill_slowly(LzhufBitReader reader) {
    reader.refill_from_wherever();
    return reader.held();
  }

  // Called when at most 8 bits are at hand: brings at least 9.
  void refill_from_wherever() {
    if constexpr (read_ahead) {
      while (count_ <= 8) {
        if (next_ != end_) {
          load_buffered();
        } else if (unloaded() > 0) {
          // The buffer is used up; now the one-byte reader asks too.
          source_.take(static_cast<std::size_t>(next_ - input_.untaken_from));
          input_.unloaded = unloaded();
          load_byte(source_(input_.unloaded));
          --input_.unloaded;
          look_at_buffer();
        } else {
          const unsigned zero_bytes = (64 - count_) / 8;
          input_.zero_bytes += zero_bytes;
          count_ += 8 * zero_bytes;
        }
      }
    }
  }

  void load_byte(std::uint8_t byte) {
    bits_ |= std::uint64_t{byte} << (56 - count_);
    count_ += 8;
  }

  // As many whole buffered bytes as fit. Eight are read at once when there
  // are eight; the bits of a byte only partly fitted are that byte's own
  // bits, which the next load puts in the same place again.
  void load_buffered() {
    if (end_ - next_ >= 8) {
      load_word();
      return;
    }
    while (next_ != end_ && count_ <= 56) load_byte(*next_++);
  }

  // load_buffered when eight bytes are at hand.
  void load_word() {
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word = (word << 8) | next_[k];  // compiles to one load and a byte swap
    const unsigned count = (64 - count_) / 8;
    bits_ |= word >> count_;
    count_ += 8 * count;
    next_ += count;
  }

  // The bytes at hand in the source, never more than the entry has left.
  void look_at_buffer() {
    const std::span<const std::uint8_t> at_hand = source_.buffered();
    next_ = at_hand.data();
    input_.untaken_from = next_;
    end_ = next_ + std::min<std::size_t>(at_hand.size(), input_.unloaded);
  }

  ByteSource& source_;
  LzhufInputPosition& input_;
  std::uint64_t bits_;  // the next bit is the top one
  unsigned count_;  // valid bits in bits_
  const std::uint8_t* next_ = nullptr;  // buffered bytes not yet in bits_
  const std::uint8_t* end_ = nullptr;
};

// A distance 0..4,095: the prefix code of its upper six bits, then its
// lower six bits, most significant first.
template <typename BitReader>
inline unsigned decode_position(BitReader& bits) {
  // With enough bits at hand, the reads that would not refill are one.
  constexpr unsigned LONGEST = 8 + POSITION_LOW_BITS;
  if (bits.count() >= LONGEST + 8) {
    const unsigned first = bits.peek(8);
    const unsigned length = POSITION_CODE.position_code_length[first] + POSITION_LOW_BITS;
    const unsigned low = bits.peek(length) & ((1u << POSITION_LOW_BITS) - 1);
    bits.skip(length);
    return (static_cast<unsigned>(POSITION_CODE.position_upper[first]) << POSITION_LOW_BITS) | low;
  }
  unsigned i = bits.read_8_bits();
  const unsigned upper = POSITION_CODE.position_upper[i];
  // The first 8 bits hold the code and 8 - length low bits; read the rest.
  for (unsigned n = POSITION_CODE.position_code_length[i] - 2u; n > 0; --n) i = 2 * i + bits.read_bit();
  return (upper << POSITION_LOW_BITS) | (i & ((1u << POSITION_LOW_BITS) - 1));
}

// The reading operations on their own, for tests: one byte at a time from
// the source, the state's bit buffer carried from call to call.
template <typename ByteSource, typename Operation>
inline unsigned read_with_state(LzhufDecoderState& d, ByteSource& source, Operation operation) {
  LzhufBitReader<ByteSource, false> bits(source, d.input, d.packed_left, d.bit_buffer, d.bit_count);
  const unsigned result = operation(bits);
  d.bit_buffer = bits.bits();
  d.bit_count = static_cast<std::uint8_t>(bits.count());
  d.packed_left = bits.packed_left();
  return result;
}

template <typename ByteSource>
inline unsigned read_bit(LzhufDecoderState& d, ByteSource& source) {
  return read_with_state(d, source, [](auto& bits) { return bits.read_bit(); });
}

template <typename ByteSource>
inline unsigned read_8_bits(LzhufDecoderState& d, ByteSource& source) {
  return read_with_state(d, source, [](auto& bits) { return bits.read_8_bits(); });
}

template <typename ByteSource>
inline unsigned decode_position(LzhufDecoderState& d, ByteSource& source) {
  return read_with_state(d, source, [](auto& bits) { return decode_position(bits); });
}

// Hands `count` produced bytes to the sink, as a block when it takes blocks.
template <typename ByteSink>
inline void deliver(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  if constexpr (std::is_invocable_v<ByteSink&, const std::uint8_t*, std::size_t>) {
    if (count > 0) sink(bytes, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) sink(bytes[i]);
  }
}

// Copies a match of `length` bytes (3 to 30) from `distance` + 1 bytes back.
// Byte by byte in effect: a match closer than its length repeats what it
// has just written. Always 32 bytes in pieces no longer than the distance,
// each piece read only after the ones it may overlap are written, so the
// common distances need no loop on the length; the window's slack takes
// the overrun.
inline void copy_match(std::uint8_t* out, unsigned distance, unsigned length) {
  const std::uint8_t* from = out - distance - 1;
  if (distance + 1 >= 16) {
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
  } else if (distance + 1 >= 8) {
    for (unsigned k = 0; k < 32; k += 8) std::memcpy(out + k, from + k, 8);
  } else {
    for (unsigned k = 0; k < length; ++k) out[k] = from[k];
  }
}

// Decodes symbols into `out` until it reaches `stop`, and returns where it
// ends. A function of its own, with its own copy of the bit reader, so that
// the loop over symbols has the registers to itself. GCC would make a copy
// of it for a decoder state at a fixed address, as the installer's is, and
// then compute that address anew in every step of the climb.
template <typename BitReader>
[[gnu::noinline]] PINSTALL_NO_CLONE std::uint8_t* decode_symbols(LzhufDecodingTree& tree, BitReader& reader,
                                                                 std::uint8_t* out, const std::uint8_t* stop) {
  BitReader bits(reader);
  do {
    const unsigned symbol = decode_symbol(tree, bits);
    if (symbol < FIRST_MATCH_SYMBOL) {
      *out++ = static_cast<std::uint8_t>(symbol);
    } else {
      const unsigned distance = decode_position(bits);
      const unsigned length = symbol - FIRST_MATCH_SYMBOL + MIN_MATCH;
      copy_match(out, distance, length);
      out += length;
    }
  } while (out < stop);
  reader.continue_from(bits);
  return out;
}

// Decodes one entry: `unpacked_size` bytes from `packed_length` packed
// bytes. Returns the count produced, which is larger than unpacked_size
// only when damaged data ends in a match that runs past it (the whole match
// is still produced and delivered). Unpacked size 0 returns at once
// without reading. Progress is reported after the first symbol and then
// after each symbol that takes the count past the next multiple of 1,024.
template <typename ByteSource, typename ByteSink>
std::uint32_t decode_lzhuf(LzhufDecoderState& d, std::uint32_t unpacked_size,
                           std::uint32_t packed_length, ByteSource& source, ByteSink& sink,
                           LzhufProgress progress) {
  d.packed_left = packed_length;
  d.bit_buffer = 0;
  d.bit_count = 0;
  if (unpacked_size == 0) return 0;

  init_decoding_tree(d.tree);
  // The ring laid out as a line ending where the first byte goes: the tail
  // left by the previous entry, then RING_START spaces.
  std::uint8_t* const window = d.window.data();
  std::memcpy(window, d.ring_tail.data(), MAX_MATCH);
  std::memset(window + MAX_MATCH, RING_FILL, RING_START);
  std::uint8_t* const block_start = window + RING_SIZE;
  std::uint8_t* out = block_start;

  LzhufBitReader<ByteSource> bits(source, d.input, packed_length);
  std::uint32_t delivered = 0;  // bytes handed on before block_start's
  std::uint32_t progress_mark = 0;
  std::uint32_t produced = 0;
  // Symbols are decoded without a look at the counts until `out` reaches
  // the next event: the block full, the entry complete or a progress mark
  // passed.
  const auto next_event = [&] {
    std::size_t stop = std::min<std::size_t>(OUTPUT_BLOCK_SIZE, unpacked_size - delivered);
    if (progress != nullptr) stop = std::min<std::size_t>(stop, progress_mark - delivered + 1);
    return block_start + stop;
  };
  for (;;) {
    out = decode_symbols(d.tree, bits, out, next_event());
    produced = delivered + static_cast<std::uint32_t>(out - block_start);
    if (out >= block_start + OUTPUT_BLOCK_SIZE) {
      // A full block goes out; the dictionary and the overrun move down.
      deliver(sink, block_start, OUTPUT_BLOCK_SIZE);
      const std::size_t kept = static_cast<std::size_t>(out - (window + OUTPUT_BLOCK_SIZE));
      std::memmove(window, window + OUTPUT_BLOCK_SIZE, kept);
      out -= OUTPUT_BLOCK_SIZE;
      delivered += OUTPUT_BLOCK_SIZE;
    }
    if (progress != nullptr && produced > progress_mark) {
      progress(unpacked_size, produced);
      progress_mark += PROGRESS_STEP;
    }
    if (produced >= unpacked_size) break;
  }
  deliver(sink, block_start, static_cast<std::size_t>(out - block_start));

  // Ring position RING_START + t last held the byte produced at the latest
  // count p < produced with p mod RING_SIZE = t, now (produced - p) back.
  for (unsigned t = 0; t < MAX_MATCH; ++t) {
    if (produced > t) {
      const std::uint32_t back = (produced - 1 - t) % RING_SIZE + 1;
      d.ring_tail[t] = out[-static_cast<std::ptrdiff_t>(back)];
    }
  }
  d.packed_left = bits.finish();
  return produced;
}

// A packed stream in memory, for the archive tool, tests and benchmarks.
// Pass bytes.size() as packed_length: the core asks for no more than that.
struct MemoryByteSource {
  std::span<const std::uint8_t> bytes;
  std::size_t taken = 0;
  std::uint8_t operator()(std::uint32_t /*packed_left*/) { return bytes[taken++]; }
  std::span<const std::uint8_t> buffered() const { return bytes.subspan(taken); }
  void take(std::size_t count) { taken += count; }
};

}  // namespace pinstall
