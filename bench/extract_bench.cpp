// Throughput of extraction in bytes of output per second: the LZHUF core as
// the installer runs it (every byte in the checksum and in the output
// block) beside the baseline decoder on the same packed corpus, the
// checksum alone, and a stored copy.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

#include "baseline_decoder.h"
#include "baseline_memory.h"
#include "corpus.h"
#include "codec/checksum.h"
#include "codec/lzhuf_decoder.h"
#include "codec/lzhuf_encoder.h"

namespace {

const std::vector<std::uint8_t>& packed_corpus() {
  static const std::vector<std::uint8_t> packed = pellarc::lzhuf_encode(bench::mixed_corpus());
  return packed;
}

// Keeps a result alive. Through a const reference: benchmark 1.7's
// DoNotOptimize of a modifiable 16-bit value is miscompiled by GCC 12 at
// -O3 and zeroes it.
void keep(const std::uint16_t& value) { benchmark::DoNotOptimize(value); }

void count_bytes(benchmark::State& run, std::size_t bytes_per_iteration) {
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * bytes_per_iteration));
}

// What the installer's sink does per block, with memory in place of the
// file: the block is already in the core's output window.
struct ChecksumSink {
  std::uint16_t crc = pinstall::CRC_INITIAL;
  void operator()(const std::uint8_t* bytes, std::size_t count) { crc = pinstall::crc_block(crc, bytes, count); }
};

void BM_DecodeCorpus(benchmark::State& run) {
  pinstall::init_crc_table();
  const auto& corpus = bench::mixed_corpus();
  const auto& packed = packed_corpus();
  static pinstall::LzhufDecoderState decoder;
  std::uint16_t crc = 0;
  for (auto _ : run) {
    pinstall::MemoryByteSource source{packed};
    ChecksumSink sink;
    pinstall::decode_lzhuf(decoder, static_cast<std::uint32_t>(corpus.size()),
                           static_cast<std::uint32_t>(packed.size()), source, sink, nullptr);
    crc = sink.crc;
    keep(crc);
  }
  if (crc != pinstall::crc_block(pinstall::CRC_INITIAL, corpus.data(), corpus.size()))
    run.SkipWithError("the decoded corpus has the wrong checksum");
  count_bytes(run, corpus.size());
  run.SetLabel("packed to " + std::to_string(100 * packed.size() / corpus.size()) + "%");
}
BENCHMARK(BM_DecodeCorpus)->Unit(benchmark::kMillisecond);

void BM_DecodeCorpusBaseline(benchmark::State& run) {
  pinstall::init_crc_table();
  const auto& corpus = bench::mixed_corpus();
  const auto& packed = packed_corpus();
  static bench::BaselineMemory memory;
  std::uint16_t crc = 0;
  for (auto _ : run) {
    const bench::BaselineIo io = bench::baseline_memory_io(memory, packed.data());
    crc = bench::baseline_decode(static_cast<std::uint32_t>(corpus.size()), static_cast<std::uint32_t>(packed.size()),
                                 io)
              .checksum;
    keep(crc);
  }
  if (crc != pinstall::crc_block(pinstall::CRC_INITIAL, corpus.data(), corpus.size()))
    run.SkipWithError("the decoded corpus has the wrong checksum");
  count_bytes(run, corpus.size());
}
BENCHMARK(BM_DecodeCorpusBaseline)->Unit(benchmark::kMillisecond);

void BM_ChecksumBlock(benchmark::State& run) {
  pinstall::init_crc_table();
  const auto& corpus = bench::mixed_corpus();
  for (auto _ : run)
    benchmark::DoNotOptimize(pinstall::crc_block(pinstall::CRC_INITIAL, corpus.data(), corpus.size()));
  count_bytes(run, corpus.size());
}
BENCHMARK(BM_ChecksumBlock)->Unit(benchmark::kMillisecond);

// A stored entry: 16,384-byte blocks into the copy buffer, checksummed.
void BM_StoredCopy(benchmark::State& run) {
  pinstall::init_crc_table();
  const auto& corpus = bench::mixed_corpus();
  static std::array<std::uint8_t, 16384> copy_buffer;
  for (auto _ : run) {
    std::uint16_t crc = pinstall::CRC_INITIAL;
    for (std::size_t at = 0; at < corpus.size(); at += copy_buffer.size()) {
      const std::size_t block = std::min(copy_buffer.size(), corpus.size() - at);
      std::memcpy(copy_buffer.data(), corpus.data() + at, block);
      crc = pinstall::crc_block(crc, copy_buffer.data(), block);
      benchmark::ClobberMemory();
    }
    keep(crc);
  }
  count_bytes(run, corpus.size());
}
BENCHMARK(BM_StoredCopy)->Unit(benchmark::kMillisecond);

}  // namespace
