// The archive tool's LZHUF encoder on the mixed corpus, one run per parse,
// side by side: speed in bytes of input per second, and the packed size as
// a fraction of the input ("ratio", smaller is better). Each packed stream
// is decoded once and compared, so a figure never comes from a broken stream.
#include <benchmark/benchmark.h>

#include "corpus.h"
#include "codec/lzhuf_decoder.h"
#include "codec/lzhuf_encoder.h"

namespace {

bool decodes_back(const std::vector<std::uint8_t>& packed, const std::vector<std::uint8_t>& original) {
  static pinstall::LzhufDecoderState decoder;
  pinstall::MemoryByteSource source{packed};
  std::vector<std::uint8_t> restored;
  restored.reserve(original.size());
  auto sink = [&](std::uint8_t byte) { restored.push_back(byte); };
  pinstall::decode_lzhuf(decoder, static_cast<std::uint32_t>(original.size()),
                         static_cast<std::uint32_t>(packed.size()), source, sink, nullptr);
  return restored == original;
}

void BM_EncodeMixedCorpus(benchmark::State& run, pellarc::LzhufParse parse) {
  const auto& corpus = bench::mixed_corpus();
  std::size_t packed_size = 0;
  for (auto _ : run) {
    const auto packed = pellarc::lzhuf_encode(corpus, parse);
    packed_size = packed.size();
    benchmark::DoNotOptimize(packed.data());
  }
  if (!decodes_back(pellarc::lzhuf_encode(corpus, parse), corpus)) run.SkipWithError("stream does not decode back");
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * corpus.size()));
  run.counters["input_bytes"] = static_cast<double>(corpus.size());
  run.counters["packed_bytes"] = static_cast<double>(packed_size);
  run.counters["ratio"] = static_cast<double>(packed_size) / static_cast<double>(corpus.size());
}
BENCHMARK_CAPTURE(BM_EncodeMixedCorpus, greedy, pellarc::LzhufParse::greedy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeMixedCorpus, lazy, pellarc::LzhufParse::lazy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeMixedCorpus, optimal, pellarc::LzhufParse::optimal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeMixedCorpus, best, pellarc::LzhufParse::best)->Unit(benchmark::kMillisecond);

}  // namespace
