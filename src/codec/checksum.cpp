// The installed files' checksum: the table built once at start-up and the
// one-byte step applied to every byte an entry produces, plus a block form
// that folds 64 bytes at a time with carry-less multiplication where the
// processor has it, so that checksumming stays far cheaper than copying.
#include "codec/checksum.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PINSTALL_CRC_FOLDING 1
#endif

namespace pinstall {

namespace {
constexpr std::uint16_t REFLECTED_POLYNOMIAL = 0x8408;  // 0x1021, bit-reversed
}

std::array<std::uint16_t, 256> crc_table{};

void init_crc_table() {
  for (unsigned i = 0; i < crc_table.size(); ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) != 0 ? (value >> 1) ^ REFLECTED_POLYNOMIAL : value >> 1;
    crc_table[i] = static_cast<std::uint16_t>(value);
  }
}

namespace {

std::uint16_t crc_bytes(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = crc_step(crc, bytes[i]);
  return crc;
}

#ifdef PINSTALL_CRC_FOLDING

// Folding, after Intel's "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ". Read as polynomials over GF(2), with the first byte's
// lowest bit as the highest power, the data M and any R with R = M modulo
// P(x) = x^16 + x^12 + x^5 + 1 have the same CRC when both are the same
// length; M's CRC with the register starting at c is the CRC from 0 of M
// with c added into its first two bytes. A 16-byte register R of data
// followed by 16 more bytes N is R * x^128 + N; with R = H * x^64 + L that
// is congruent to H * (x^192 mod P) + L * (x^128 mod P) + N, two 64 x 16-bit
// carry-less products that fit in 128 bits. Four registers side by side
// fold over 64 bytes, then fold into one; its 16 bytes go through the table.

// x^exponent mod P, in the ordinary bit order (bit i is x^i).
constexpr std::uint32_t x_power_mod_p(unsigned exponent) {
  std::uint32_t remainder = 1;
  for (unsigned i = 0; i < exponent; ++i) {
    remainder <<= 1;
    if ((remainder & 0x10000) != 0) remainder ^= 0x11021;
  }
  return remainder;
}

// A fold constant in the register's reflected order (bit i of a 64-bit half
// is x^(63 - i)), taken one power lower: the carry-less product of two
// reflected halves comes out one place short of the register's order.
constexpr std::uint64_t fold_constant(unsigned exponent) {
  const std::uint32_t remainder = x_power_mod_p(exponent - 1);
  std::uint64_t reflected = 0;
  for (unsigned bit = 0; bit < 16; ++bit)
    if ((remainder >> bit & 1) != 0) reflected |= std::uint64_t{1} << (63 - bit);
  return reflected;
}

// The low half of a register is H (the higher powers), the high half L.
struct FoldConstants {
  long long high_powers;  // for H: x^(distance + 64) mod P
  long long low_powers;  // for L: x^distance mod P
};
constexpr FoldConstants fold_over(unsigned distance_bits) {
  return {static_cast<long long>(fold_constant(distance_bits + 64)),
          static_cast<long long>(fold_constant(distance_bits))};
}
constexpr FoldConstants FOLD_128 = fold_over(128);
constexpr FoldConstants FOLD_512 = fold_over(512);
constexpr FoldConstants FOLD_2048 = fold_over(2048);

constexpr std::size_t FOLD_MINIMUM = 64;  // four 16-byte registers
constexpr std::size_t WIDE_FOLD_MINIMUM = 256;  // four 64-byte registers

__attribute__((target("pclmul"))) inline __m128i fold(__m128i folded, __m128i constants, __m128i next) {
  const __m128i high = _mm_clmulepi64_si128(folded, constants, 0x00);  // H times the high-power constant
  const __m128i low = _mm_clmulepi64_si128(folded, constants, 0x11);  // L times the low-power constant
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__attribute__((target("pclmul"))) inline __m128i load(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

__attribute__((target("pclmul"))) inline __m128i constants_of(FoldConstants fold_constants) {
  return _mm_set_epi64x(fold_constants.low_powers, fold_constants.high_powers);
}

// The 16 bytes of a folded register, then the bytes left over, through the table.
__attribute__((target("pclmul"))) std::uint16_t finish(__m128i folded, const std::uint8_t* rest, std::size_t count) {
  alignas(16) std::uint8_t residue[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(residue), folded);
  return crc_bytes(crc_bytes(0, residue, sizeof residue), rest, count);
}

// At least FOLD_MINIMUM bytes.
__attribute__((target("pclmul"))) std::uint16_t crc_folded(std::uint16_t crc, const std::uint8_t* bytes,
                                                           std::size_t count) {
  const __m128i by_128 = constants_of(FOLD_128);
  const __m128i by_512 = constants_of(FOLD_512);
  __m128i r0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
  __m128i r1 = load(bytes + 16);
  __m128i r2 = load(bytes + 32);
  __m128i r3 = load(bytes + 48);
  bytes += 64;
  count -= 64;
  for (; count >= 64; bytes += 64, count -= 64) {
    r0 = fold(r0, by_512, load(bytes));
    r1 = fold(r1, by_512, load(bytes + 16));
    r2 = fold(r2, by_512, load(bytes + 32));
    r3 = fold(r3, by_512, load(bytes + 48));
  }
  r3 = fold(fold(fold(r0, by_128, r1), by_128, r2), by_128, r3);
  for (; count >= 16; bytes += 16, count -= 16) r3 = fold(r3, by_128, load(bytes));
  return finish(r3, bytes, count);
}

// The same with 64-byte registers of four 16-byte lanes, where the processor
// multiplies four lanes at once: four registers fold over 256 bytes.
#define PINSTALL_WIDE_TARGET __attribute__((target("pclmul,avx512f,vpclmulqdq")))

PINSTALL_WIDE_TARGET inline __m512i fold_wide(__m512i folded, __m512i constants, __m512i next) {
  const __m512i high = _mm512_clmulepi64_epi128(folded, constants, 0x00);
  const __m512i low = _mm512_clmulepi64_epi128(folded, constants, 0x11);
  return _mm512_ternarylogic_epi64(high, low, next, 0x96);  // three-way exclusive or
}

PINSTALL_WIDE_TARGET inline __m512i load_wide(const std::uint8_t* bytes) { return _mm512_loadu_si512(bytes); }

// Through the zero-masked forms: GCC 12 warns of the undefined vector the
// plain forms start from.
PINSTALL_WIDE_TARGET inline __m512i in_every_lane(__m128i lane) { return _mm512_maskz_broadcast_i32x4(0xFFFF, lane); }
PINSTALL_WIDE_TARGET inline __m128i lane_of(__m512i wide, int lane) {
  switch (lane) {
    case 0:
      return _mm512_maskz_extracti32x4_epi32(0xFF, wide, 0);
    case 1:
      return _mm512_maskz_extracti32x4_epi32(0xFF, wide, 1);
    case 2:
      return _mm512_maskz_extracti32x4_epi32(0xFF, wide, 2);
    default:
      return _mm512_maskz_extracti32x4_epi32(0xFF, wide, 3);
  }
}

// At least WIDE_FOLD_MINIMUM bytes.
PINSTALL_WIDE_TARGET std::uint16_t crc_folded_wide(std::uint16_t crc, const std::uint8_t* bytes,
                                                   std::size_t count) {
  const __m512i by_512 = in_every_lane(constants_of(FOLD_512));
  const __m512i by_2048 = in_every_lane(constants_of(FOLD_2048));
  __m512i r0 = _mm512_xor_si512(load_wide(bytes), _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc)));
  __m512i r1 = load_wide(bytes + 64);
  __m512i r2 = load_wide(bytes + 128);
  __m512i r3 = load_wide(bytes + 192);
  bytes += 256;
  count -= 256;
  for (; count >= 256; bytes += 256, count -= 256) {
    r0 = fold_wide(r0, by_2048, load_wide(bytes));
    r1 = fold_wide(r1, by_2048, load_wide(bytes + 64));
    r2 = fold_wide(r2, by_2048, load_wide(bytes + 128));
    r3 = fold_wide(r3, by_2048, load_wide(bytes + 192));
  }
  r3 = fold_wide(fold_wide(fold_wide(r0, by_512, r1), by_512, r2), by_512, r3);
  for (; count >= 64; bytes += 64, count -= 64) r3 = fold_wide(r3, by_512, load_wide(bytes));
  // The four lanes, first to last, into one.
  const __m128i by_128 = constants_of(FOLD_128);
  __m128i folded = lane_of(r3, 0);
  for (int lane = 1; lane < 4; ++lane) folded = fold(folded, by_128, lane_of(r3, lane));
  for (; count >= 16; bytes += 16, count -= 16) folded = fold(folded, by_128, load(bytes));
  return finish(folded, bytes, count);
}

bool folding_available() {
  static const bool available = __builtin_cpu_supports("pclmul");
  return available;
}

bool wide_folding_available() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("vpclmulqdq");
  return available;
}

#endif

}  // namespace

std::uint16_t crc_block(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
#ifdef PINSTALL_CRC_FOLDING
  if (count >= WIDE_FOLD_MINIMUM && wide_folding_available()) return crc_folded_wide(crc, bytes, count);
  if (count >= FOLD_MINIMUM && folding_available()) return crc_folded(crc, bytes, count);
#endif
  return crc_bytes(crc, bytes, count);
}

}  // namespace pinstall
