// Throughput of extraction in bytes of output per second: the LZHUF core
// as the installer runs it (checksum and buffered output per byte), the
// checksum alone, a stored copy, and the archive tool's encoder.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "corpus.h"
#include "extract/checksum.h"
#include "extract/lzhuf_decoder.h"
#include "pellarc/lzhuf_encoder.h"

namespace {

const std::vector<std::uint8_t>& packed_corpus() {
  static const std::vector<std::uint8_t> packed = pellarc::lzhuf_encode(bench::mixed_corpus());
  return packed;
}

// What the installer's sink does per byte, with memory in place of the file.
struct ChecksumBufferSink {
  std::uint16_t crc = pinstall::CRC_INITIAL;
  std::array<std::uint8_t, 16384> buffer{};
  std::size_t count = 0;
  void operator()(std::uint8_t byte) {
    crc = pinstall::crc_step(crc, byte);
    buffer[count] = byte;
    count = (count + 1) % buffer.size();
  }
};

void BM_DecodeCorpus(benchmark::State& run) {
  pinstall::init_crc_table();
  const auto& corpus = bench::mixed_corpus();
  const auto& packed = packed_corpus();
  static pinstall::LzhufDecoderState decoder;
  for (auto _ : run) {
    pinstall::MemoryByteSource source{packed};
    ChecksumBufferSink sink;
    pinstall::decode_lzhuf(decoder, static_cast<std::uint32_t>(corpus.size()),
                           static_cast<std::uint32_t>(packed.size()), source, sink, nullptr);
    benchmark::DoNotOptimize(sink.crc);
  }
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * corpus.size()));
  run.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(corpus.size());
}
BENCHMARK(BM_DecodeCorpus)->Unit(benchmark::kMillisecond);

void BM_ChecksumBlock(benchmark::State& run) {
  pinstall::init_crc_table();
  const auto& corpus = bench::mixed_corpus();
  for (auto _ : run)
    benchmark::DoNotOptimize(pinstall::crc_block(pinstall::CRC_INITIAL, corpus.data(), corpus.size()));
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * corpus.size()));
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
    benchmark::DoNotOptimize(crc);
  }
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * corpus.size()));
}
BENCHMARK(BM_StoredCopy)->Unit(benchmark::kMillisecond);

void BM_EncodeCorpus(benchmark::State& run) {
  const auto& corpus = bench::mixed_corpus();
  for (auto _ : run) benchmark::DoNotOptimize(pellarc::lzhuf_encode(corpus));
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * corpus.size()));
}
BENCHMARK(BM_EncodeCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
