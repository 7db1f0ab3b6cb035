// The baseline decoder: the algorithm step by step, in plain functions over
// static arrays, sharing nothing with the installer's decoder (not even its
// constants), so that it can judge it. Only the checksum step is the
// installer's own crc_update, as the description has it.
#include "baseline_decoder.h"

#include "classic_position_tables.h"

#include "common/installer_state.h"
#include "codec/checksum.h"
#include "extract/running_crc.h"

namespace bench {

namespace {

constexpr unsigned N = 4096;  // ring size
constexpr unsigned F = 30;  // longest match
constexpr unsigned THRESHOLD = 2;
// Literals 0 to 255, then one symbol for each match length from 3 to 30.
constexpr unsigned N_CHAR = 256 - THRESHOLD + F;  // 284 symbols
constexpr unsigned T = N_CHAR * 2 - 1;  // 567 nodes
constexpr unsigned R = T - 1;  // root
constexpr unsigned MAX_FREQ = 0x8000;

// freq[T] holds a 0xFFFF sentinel that stops update's search; weights stay ascending by node
// index.
std::uint16_t freq[T + 1];
// First child of each node, the second being at son + 1; a value of T or more marks a leaf for
// symbol value - T.
std::uint16_t son[T];
// Parents of nodes; from T on, the node holding each symbol's leaf.
std::uint16_t prnt[T + N_CHAR];
std::uint8_t text_buf[N];

std::uint16_t getbuf;
std::uint8_t getlen;
std::uint32_t packed_left;
const BaselineIo* io;

std::uint8_t d_code[256];
std::uint8_t d_len[256];

// Every produced byte: the checksum, then the output buffer.
void put_byte(std::uint8_t byte, std::uint32_t unpacked_size) {
  pinstall::crc_update(byte);
  io->write_byte(io->context, byte, unpacked_size);
}

// At least 9 bits in getbuf; past the packed data, zero bits.
void refill() {
  while (getlen <= 8) {
    unsigned byte = 0;
    if (packed_left > 0) {
      byte = io->read_byte(io->context, packed_left);
      --packed_left;
    }
    // Places the byte just under the valid bits at the top: with getlen 3, the shift of 5 fills
    // bits 12 to 5.
    getbuf = static_cast<std::uint16_t>(getbuf | (byte << (8 - getlen)));
    getlen = static_cast<std::uint8_t>(getlen + 8);
  }
}

int read_bit() {
  refill();
  const int bit = (getbuf & 0x8000) != 0 ? 1 : 0;
  getbuf = static_cast<std::uint16_t>(getbuf << 1);
  --getlen;
  return bit;
}

int read_8_bits() {
  refill();
  const int bits = getbuf >> 8;
  getbuf = static_cast<std::uint16_t>(getbuf << 8);
  getlen = static_cast<std::uint8_t>(getlen - 8);
  return bits;
}

void init_tree() {
  for (unsigned i = 0; i < N_CHAR; ++i) {
    freq[i] = 1;
    son[i] = static_cast<std::uint16_t>(i + T);
    prnt[i + T] = static_cast<std::uint16_t>(i);
  }
  unsigned i = 0;
  for (unsigned j = N_CHAR; j <= R; ++j, i += 2) {
    freq[j] = static_cast<std::uint16_t>(freq[i] + freq[i + 1]);
    son[j] = static_cast<std::uint16_t>(i);
    prnt[i] = prnt[i + 1] = static_cast<std::uint16_t>(j);
  }
  freq[T] = 0xFFFF;
  prnt[R] = 0;
}

void rebuild_tree() {
  unsigned j = 0;
  for (unsigned i = 0; i < T; ++i) {
    if (son[i] >= T) {
      // Halved with rounding up, so no weight drops to 0: 5 gives 3, 1 stays 1.
      freq[j] = static_cast<std::uint16_t>((freq[i] + 1) / 2);
      son[j] = son[i];
      ++j;
    }
  }
  unsigned i = 0;
  for (j = N_CHAR; j < T; ++j, i += 2) {
    const unsigned f = freq[i] + freq[i + 1];
    // Searches down for the slot after the last weight not above f, then shifts the nodes from
    // there up by one, keeping weights ascending.
    unsigned k = j - 1;
    while (f < freq[k]) --k;
    ++k;
    for (unsigned m = j; m > k; --m) {
      freq[m] = freq[m - 1];
      son[m] = son[m - 1];
    }
    freq[k] = static_cast<std::uint16_t>(f);
    son[k] = static_cast<std::uint16_t>(i);
  }
  for (i = 0; i < T; ++i) {
    const unsigned k = son[i];
    if (k >= T) {
      prnt[k] = static_cast<std::uint16_t>(i);
    } else {
      prnt[k] = prnt[k + 1] = static_cast<std::uint16_t>(i);
    }
  }
}

void update(unsigned symbol) {
  if (freq[R] == MAX_FREQ) rebuild_tree();
  unsigned c = prnt[symbol + T];
  do {
    const unsigned k = ++freq[c];
    unsigned l = c + 1;
    // A node now heavier than its neighbour swaps with the last node still lighter: weights 1, 1,
    // 2 with node 0 rising to 2 swap nodes 0 and 1.
    if (k > freq[l]) {
      while (k > freq[++l]) {
      }
      --l;
      freq[c] = freq[l];
      freq[l] = static_cast<std::uint16_t>(k);

      // The swapped subtrees' parents are repointed: both children of an internal node, the single
      // entry of a leaf.
      const unsigned i = son[c];
      prnt[i] = static_cast<std::uint16_t>(l);
      if (i < T) prnt[i + 1] = static_cast<std::uint16_t>(l);

      const unsigned j = son[l];
      son[l] = static_cast<std::uint16_t>(i);
      prnt[j] = static_cast<std::uint16_t>(c);
      if (j < T) prnt[j + 1] = static_cast<std::uint16_t>(c);
      son[c] = static_cast<std::uint16_t>(j);

      c = l;
    }
    c = prnt[c];
  } while (c != 0);
}

unsigned decode_char() {
  unsigned c = son[R];
  while (c < T) c = son[c + read_bit()];
  c -= T;
  update(c);
  return c;
}

unsigned decode_position() {
  unsigned i = static_cast<unsigned>(read_8_bits());
  const unsigned upper = d_code[i];
  // Eight bits are in i, the code is d_len bits and six distance bits follow it, so d_len - 2 more
  // are read: for d_len 3 one more, and i's low six bits are the distance's.
  unsigned j = d_len[i] - 2u;
  while (j-- > 0) i = (i << 1) + static_cast<unsigned>(read_bit());
  return (upper << 6) | (i & 0x3F);
}

}  // namespace

BaselineResult baseline_decode(std::uint32_t unpacked_size, std::uint32_t packed_length, const BaselineIo& how) {
  if (d_len[0] == 0) bench::make_classic_position_tables(d_code, d_len);
  io = &how;
  packed_left = packed_length;
  getbuf = 0;
  getlen = 0;
  pinstall::state.running_crc = 0xFFFF;
  if (unpacked_size == 0) return {0, pinstall::state.running_crc, packed_left};

  init_tree();
  // Only positions 0 to 4065 are reset to spaces; decoding starts writing at 4066.
  for (unsigned i = 0; i < N - F; ++i) text_buf[i] = ' ';
  unsigned r = N - F;
  std::uint32_t produced = 0;
  std::uint32_t mark = 0;
  while (produced < unpacked_size) {
    const unsigned c = decode_char();
    if (c < 256) {
      put_byte(static_cast<std::uint8_t>(c), unpacked_size);
      text_buf[r++] = static_cast<std::uint8_t>(c);
      r &= N - 1;
      ++produced;
    } else {
      // Distance 0 is the byte just before r; the mask also undoes unsigned wrap-around.
      const unsigned from = (r - decode_position() - 1) & (N - 1);
      const unsigned length = c - 255 + THRESHOLD;
      // Copied a byte at a time, so a match reaching into its own output repeats it: distance 0,
      // length 5 gives one byte five times.
      for (unsigned k = 0; k < length; ++k) {
        const std::uint8_t byte = text_buf[(from + k) & (N - 1)];
        put_byte(byte, unpacked_size);
        text_buf[r++] = byte;
        r &= N - 1;
      }
      // With a 30-byte match, produced can pass unpacked_size by up to 29.
      produced += length;
    }
    // Called on the first output, then once produced passes each further multiple of 1024.
    if (how.progress != nullptr && produced > mark) {
      how.progress(unpacked_size, produced);
      mark += 1024;
    }
  }
  return {produced, pinstall::state.running_crc, packed_left};
}

void baseline_reset() {
  // Clears all 4096 positions, so the 30 carried into the next call read as zero.
  for (std::uint8_t& byte : text_buf) byte = 0;
}

}  // namespace bench
