#include "corpus.h"

#include <array>
#include <cstring>
#include <string_view>

namespace bench {

namespace {

// A small fixed generator, so the corpus is the same with every library.
struct XorShift {
  std::uint64_t value;
  std::uint32_t next() {
    value ^= value << 13;
    value ^= value >> 7;
    value ^= value << 17;
    return static_cast<std::uint32_t>(value >> 32);
  }
};

constexpr std::array<std::string_view, 32> WORDS{
    "the",    "install", "file",   "of",     "directory", "and",  "disk",     "to",
    "program", "a",      "setup",  "drive",  "copy",      "in",   "version",  "press",
    "any",    "key",     "for",    "memory", "screen",    "is",   "product",  "manual",
    "printer", "data",   "with",   "select", "option",    "help", "continue", "system"};

void append_text(std::vector<std::uint8_t>& out, std::size_t size, XorShift& random) {
  const std::size_t end = out.size() + size;
  std::size_t line = 0;
  while (out.size() < end) {
    // Word frequencies fall off like natural text: low indexes are common.
    const std::uint32_t r = random.next();
    const std::string_view word = WORDS[(r % 32) & (r >> 8) % 32];
    out.insert(out.end(), word.begin(), word.end());
    line += word.size() + 1;
    if (r % 97 == 0) out.push_back('.');
    if (line > 64) {
      out.push_back('\r');
      out.push_back('\n');
      line = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(end);
}

// Records as in a program image or a data file: counters, small values,
// flags and zero padding.
void append_records(std::vector<std::uint8_t>& out, std::size_t size, XorShift& random) {
  const std::size_t end = out.size() + size;
  for (std::uint32_t n = 0; out.size() < end; ++n) {
    std::array<std::uint8_t, 16> record{};
    const std::uint32_t small = random.next() % 600;
    std::memcpy(record.data(), &n, 4);
    std::memcpy(record.data() + 4, &small, 4);
    record[8] = static_cast<std::uint8_t>(random.next() % 4);
    record[12] = static_cast<std::uint8_t>(0xC3);
    out.insert(out.end(), record.begin(), record.end());
  }
  out.resize(end);
}

void append_random(std::vector<std::uint8_t>& out, std::size_t size, XorShift& random) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(random.next()));
}

constexpr std::uint64_t FIRST_SEED = 0x9E3779B97F4A7C15u;

}  // namespace

std::vector<std::uint8_t> mixed_bytes(std::size_t size, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  XorShift random{seed != 0 ? seed : FIRST_SEED};  // xorshift must not start at 0
  // Half text, a quarter records, an eighth incompressible, an eighth text.
  append_text(bytes, size / 2, random);
  append_records(bytes, size / 4, random);
  append_random(bytes, size / 8, random);
  append_text(bytes, size - bytes.size(), random);
  return bytes;
}

std::vector<std::uint8_t> text_bytes(std::size_t size, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  XorShift random{seed != 0 ? seed : FIRST_SEED};
  append_text(bytes, size, random);
  return bytes;
}

const std::vector<std::uint8_t>& mixed_corpus() {
  static const std::vector<std::uint8_t> corpus = mixed_bytes(4 << 20, FIRST_SEED);
  return corpus;
}

}  // namespace bench
