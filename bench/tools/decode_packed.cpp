// The decoder's own time for an archive's compressed entries: the entries'
// packed bytes are read into memory first, then decoded one after another
// as the installer's decoder would (one state for the whole archive, every
// byte in the checksum, blocks of 16,384 handed on), several times. Prints
// the best time in CPU seconds and in wall seconds, and the bytes produced.
// With --baseline the baseline decoder does the same work instead.
//
//   decode_packed ARCHIVE [RUNS] [--baseline]
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "baseline_decoder.h"
#include "baseline_memory.h"
#include "codec/checksum.h"
#include "codec/lzhuf_decoder.h"
#include "packed_entries.h"

namespace {

using bench::PackedEntry;

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ChecksumSink {
  std::uint16_t crc = pinstall::CRC_INITIAL;
  void operator()(const std::uint8_t* bytes, std::size_t count) { crc = pinstall::crc_block(crc, bytes, count); }
};

// Decodes every entry once; false when a checksum is wrong.
bool decode_all(const std::vector<PackedEntry>& entries, bool baseline) {
  static pinstall::LzhufDecoderState decoder;
  static bench::BaselineMemory memory;
  for (const PackedEntry& entry : entries) {
    std::uint16_t crc;
    const auto packed_length = static_cast<std::uint32_t>(entry.packed.size());
    if (baseline) {
      crc = bench::baseline_decode(entry.unpacked_size, packed_length, bench::baseline_memory_io(memory, entry.packed.data()))
                .checksum;
    } else {
      pinstall::MemoryByteSource source{entry.packed};
      ChecksumSink sink;
      pinstall::decode_lzhuf(decoder, entry.unpacked_size, packed_length, source, sink, nullptr);
      crc = sink.crc;
    }
    if (crc != entry.checksum) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_packed ARCHIVE [RUNS] [--baseline]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool baseline = argc > 3 && std::strcmp(argv[3], "--baseline") == 0;
  pinstall::init_crc_table();
  const std::vector<PackedEntry> entries = bench::compressed_entries(bench::read_whole(argv[1]));
  if (entries.empty()) {
    std::fprintf(stderr, "decode_packed: no compressed entries in %s\n", argv[1]);
    return 1;
  }
  double best_cpu = 1e30, best_wall = 1e30;
  for (int run = 0; run < runs; ++run) {
    const double cpu_start = cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    if (!decode_all(entries, baseline)) {
      std::fprintf(stderr, "decode_packed: a checksum is wrong\n");
      return 1;
    }
    best_cpu = std::min(best_cpu, cpu_seconds() - cpu_start);
    best_wall = std::min(best_wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count());
  }
  std::uint64_t produced = 0;
  for (const PackedEntry& entry : entries) produced += entry.unpacked_size;
  std::printf("cpu %.4f wall %.4f bytes %llu\n", best_cpu, best_wall, static_cast<unsigned long long>(produced));
  return 0;
}
