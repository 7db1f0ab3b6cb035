// The archive tool's LZHUF packings against the 1988 encoder on a corpus of
// files, each file packed on its own as an archive entry is.
//
//   encoder_levels text FILE SIZE SEED
//       writes SIZE bytes of the benchmark corpus's text to FILE
//   encoder_levels measure CORPUS_DIR PACKED_1988_DIR RUNS
//       for every file NAME of CORPUS_DIR, checks that PACKED_1988_DIR/NAME
//       (the 1988 encoder's stream) decodes back to it; then packs every
//       file with each of pellarc's packings (--fast, the default, --best),
//       RUNS times, checks that each stream decodes back, and prints per
//       packing and per group of files (names starting TEXT, LIB, and all):
//
//       GROUP PACKING BYTES PACKED_BYTES CPU_SECONDS
//
//       with PACKING "1988" for the 1988 streams (no time: the encoder
//       reports its own). The time is the best of the runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/lzhuf_decoder.h"
#include "codec/lzhuf_encoder.h"
#include "corpus.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Packing {
  const char* name;
  pellarc::LzhufParse parse;
};
constexpr Packing PACKINGS[] = {
    {"--fast", pellarc::LzhufParse::greedy},
    {"default", pellarc::LzhufParse::optimal},
    {"--best", pellarc::LzhufParse::best},
};
constexpr const char* GROUPS[] = {"TEXT", "LIB", ""};  // by name prefix; "" is every file

struct CorpusFile {
  std::string name;
  Bytes data;
  std::size_t packed_1988 = 0;
};

Bytes read_whole(const fs::path& path) {
  Bytes bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::vector<std::uint8_t> block(1 << 16);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
      bytes.insert(bytes.end(), block.data(), block.data() + got);
    std::fclose(file);
  }
  return bytes;
}

bool decodes_back(const Bytes& packed, const Bytes& original) {
  // None of these streams reads the ring's last 30 positions before
  // writing them, so one state serves them all.
  static pinstall::LzhufDecoderState decoder;
  pinstall::MemoryByteSource source{packed};
  Bytes restored;
  restored.reserve(original.size() + pinstall::MAX_MATCH);
  auto sink = [&](std::uint8_t byte) { restored.push_back(byte); };
  pinstall::decode_lzhuf(decoder, static_cast<std::uint32_t>(original.size()),
                         static_cast<std::uint32_t>(packed.size()), source, sink, nullptr);
  restored.resize(std::min(restored.size(), original.size()));
  return restored == original;
}

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool in_group(const std::string& name, const char* group) { return name.rfind(group, 0) == 0; }

int write_text(const char* path, std::size_t size, std::uint64_t seed) {
  const Bytes text = bench::text_bytes(size, seed);
  std::FILE* file = std::fopen(path, "wb");
  const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::perror(path);
    return 1;
  }
  return 0;
}

int measure(const fs::path& corpus_dir, const fs::path& packed_dir, int runs) {
  std::vector<CorpusFile> files;
  for (const auto& entry : fs::directory_iterator(corpus_dir))
    files.push_back({entry.path().filename().string(), {}, 0});
  std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  for (CorpusFile& file : files) {
    file.data = read_whole(corpus_dir / file.name);
    const Bytes packed = read_whole(packed_dir / file.name);
    if (!decodes_back(packed, file.data)) {
      std::fprintf(stderr, "%s: the 1988 encoder's stream does not decode back\n", file.name.c_str());
      return 1;
    }
    file.packed_1988 = packed.size();
  }
  for (const char* group : GROUPS) {
    std::size_t bytes = 0;
    std::size_t packed = 0;
    for (const CorpusFile& file : files) {
      if (!in_group(file.name, group)) continue;
      bytes += file.data.size();
      packed += file.packed_1988;
    }
    std::printf("%s 1988 %zu %zu -\n", *group != '\0' ? group : "ALL", bytes, packed);
  }
  for (const Packing& packing : PACKINGS) {
    std::vector<std::size_t> packed(files.size());
    std::vector<double> best_cpu(files.size(), 1e30);
    for (int run = 0; run < runs; ++run) {
      for (std::size_t i = 0; i < files.size(); ++i) {
        const double start = cpu_seconds();
        const Bytes stream = pellarc::lzhuf_encode(files[i].data, packing.parse);
        best_cpu[i] = std::min(best_cpu[i], cpu_seconds() - start);
        if (run == 0 && !decodes_back(stream, files[i].data)) {
          std::fprintf(stderr, "%s: the %s stream does not decode back\n", files[i].name.c_str(), packing.name);
          return 1;
        }
        packed[i] = stream.size();
      }
    }
    for (const char* group : GROUPS) {
      std::size_t bytes = 0;
      std::size_t packed_bytes = 0;
      double cpu = 0;
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (!in_group(files[i].name, group)) continue;
        bytes += files[i].data.size();
        packed_bytes += packed[i];
        cpu += best_cpu[i];
      }
      std::printf("%s %s %zu %zu %.3f\n", *group != '\0' ? group : "ALL", packing.name, bytes, packed_bytes, cpu);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "text" && argc == 5)
    return write_text(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
  if (mode == "measure" && argc == 5) return measure(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  std::fprintf(stderr,
               "usage: encoder_levels text FILE SIZE SEED\n"
               "       encoder_levels measure CORPUS_DIR PACKED_1988_DIR RUNS\n");
  return 2;
}
