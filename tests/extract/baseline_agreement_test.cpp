// The installer's decoder against the baseline decoder of the benchmarks,
// which was written separately, straight from the algorithm's description:
// on random packed data and on real streams both must produce the same
// bytes, the same checksum and the same progress calls, and take the same
// count of packed bytes. In memory (taking the bytes in bulk and one at a
// time), and through the archive reader, where the archive must stand at
// the same place after every entry.
#include <gtest/gtest.h>

#include <random>

#include "../../bench/baseline_decoder.h"
#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "codec/checksum.h"
#include "extract/decoder.h"
#include "support/lzhuf_test_helpers.h"
#include "codec/lzhuf_encoder.h"
#include "platform/disk_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ProgressCalls = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

ProgressCalls progress_calls;
void record_progress(std::uint32_t entry_size, std::uint32_t produced) {
  progress_calls.emplace_back(entry_size, produced);
}

struct Outcome {
  Bytes bytes;  // everything produced, a last match's surplus too
  std::uint32_t produced = 0;
  std::uint16_t checksum = 0;
  std::size_t taken = 0;
  ProgressCalls progress;
  bool operator==(const Outcome&) const = default;
};

struct Stream {
  std::string what;
  Bytes packed;
  std::uint32_t unpacked_size;
};

// Hands out one byte per call and checks the count it is given.
struct OneByteSource {
  const Bytes& bytes;
  std::size_t taken = 0;
  std::uint8_t operator()(std::uint32_t packed_left) {
    EXPECT_EQ(packed_left, bytes.size() - taken);
    return bytes[taken++];
  }
};

template <typename Source>
Outcome by_core(pinstall::LzhufDecoderState& decoder, const Stream& stream, Source& source, const std::size_t& taken) {
  Outcome outcome;
  progress_calls.clear();
  auto sink = [&](const std::uint8_t* bytes, std::size_t count) { outcome.bytes.insert(outcome.bytes.end(), bytes, bytes + count); };
  outcome.produced = pinstall::decode_lzhuf(decoder, stream.unpacked_size, static_cast<std::uint32_t>(stream.packed.size()),
                                            source, sink, record_progress);
  outcome.checksum = pinstall::crc_block(pinstall::CRC_INITIAL, outcome.bytes.data(), outcome.bytes.size());
  outcome.taken = taken;
  outcome.progress = progress_calls;
  EXPECT_EQ(decoder.packed_left, stream.packed.size() - taken);
  return outcome;
}

struct BaselineMemory {
  const Bytes* packed;
  std::size_t taken;
  Bytes produced;
};

Outcome by_baseline(const Stream& stream) {
  BaselineMemory memory{&stream.packed, 0, {}};
  progress_calls.clear();
  auto read = [](void* context, std::uint32_t) {
    auto& m = *static_cast<BaselineMemory*>(context);
    return (*m.packed)[m.taken++];
  };
  auto write = [](void* context, std::uint8_t byte, std::uint32_t) {
    static_cast<BaselineMemory*>(context)->produced.push_back(byte);
  };
  const bench::BaselineResult result = bench::baseline_decode(
      stream.unpacked_size, static_cast<std::uint32_t>(stream.packed.size()), {read, write, &memory, record_progress});
  EXPECT_EQ(result.packed_left, stream.packed.size() - memory.taken);
  return {memory.produced, result.produced, result.checksum, memory.taken, progress_calls};
}

// Random packed bytes of random lengths for random sizes: mostly damaged
// streams, which end in every possible way (cut short, matches past the
// end, reaching into the ring's tail, long runs of rebuilds).
std::vector<Stream> random_streams() {
  std::mt19937 generator(20240607);
  std::vector<Stream> streams;
  for (int n = 0; n < 120; ++n) {
    const std::size_t packed_length = generator() % (n % 10 == 0 ? 60000 : 3000);
    const auto unpacked_size = static_cast<std::uint32_t>(generator() % (n % 7 == 0 ? 120000 : 9000));
    const auto seed = static_cast<std::uint32_t>(generator());
    streams.push_back({"random " + std::to_string(n), lzhuf_test::random_bytes(packed_length, seed), unpacked_size});
  }
  return streams;
}

// Sound streams: the reference vectors and the encoder's streams of real
// and random files.
std::vector<Stream> real_streams() {
  std::vector<Stream> streams;
  for (const char* name : {"lowent200k", "random50k", "rebuild_last", "repeat40000", "zeros4096", "spaces30", "abc", "empty"}) {
    const Bytes original = test_support::read_file(lzhuf_test::vector_path(std::string(name) + ".bin"));
    streams.push_back({name, test_support::read_file(lzhuf_test::vector_path(std::string(name) + ".lz30")),
                       static_cast<std::uint32_t>(original.size())});
  }
  Bytes program = test_support::read_file("/proc/self/exe");
  program.resize(std::min<std::size_t>(program.size(), 400000));
  for (const Bytes& original : {program, lzhuf_test::random_bytes(70000, 9)})
    for (const pellarc::LzhufParse parse : {pellarc::LzhufParse::optimal, pellarc::LzhufParse::best})
      streams.push_back({"encoded " + std::to_string(original.size()), pellarc::lzhuf_encode(original, parse),
                         static_cast<std::uint32_t>(original.size())});
  // A sound stream of 16,383 bytes followed by bytes the decoder must leave
  // alone: its code ends just before the end of the reader's first 16,384,
  // so whether the reader refills there depends on exactly when it is asked.
  for (std::size_t size = 16150; size < 16400; ++size) {
    Bytes packed = pellarc::lzhuf_encode(lzhuf_test::random_bytes(size, 1));
    if (packed.size() != 16383) continue;
    packed.resize(packed.size() + 40, 0xA5);
    streams.push_back({"ending at the buffer's edge", packed, static_cast<std::uint32_t>(size)});
    break;
  }
  return streams;
}

class BaselineAgreementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::start_fresh_run();
    bench::baseline_reset();
  }
  void TearDown() override { pinstall::close_all_streams(); }
};

// One state for all streams on each side, so the ring's tail carries over.
TEST_F(BaselineAgreementTest, InMemory) {
  for (const auto& streams : {random_streams(), real_streams()}) {
    static pinstall::LzhufDecoderState bulk_decoder, one_byte_decoder;
    bulk_decoder = pinstall::LzhufDecoderState{};
    one_byte_decoder = pinstall::LzhufDecoderState{};
    bench::baseline_reset();
    for (const Stream& stream : streams) {
      SCOPED_TRACE(stream.what);
      const Outcome expected = by_baseline(stream);
      pinstall::MemoryByteSource bulk{stream.packed};
      EXPECT_TRUE(by_core(bulk_decoder, stream, bulk, bulk.taken) == expected);
      OneByteSource one_byte{stream.packed};
      EXPECT_TRUE(by_core(one_byte_decoder, stream, one_byte, one_byte.taken) == expected);
    }
  }
}

// Where the archive stands after an entry: its stream position and the
// bytes the byte reader still holds.
struct Standing {
  std::uint32_t position;
  std::size_t buffered;
  bool operator==(const Standing&) const = default;
};

Standing standing() {
  return {pinstall::tell_stream(pinstall::state.archive_file), pinstall::archive_bytes_buffered().size()};
}

// All streams back to back in one archive file, decoded as entries by the
// installer (decode_entry, its file and state.running_crc) and by the
// baseline fed by read_archive_byte: after every entry the same file
// bytes, checksum and progress, and the archive at the same place.
TEST_F(BaselineAgreementTest, ThroughTheArchiveReader) {
  std::vector<Stream> streams = random_streams();
  for (Stream& stream : real_streams()) streams.push_back(std::move(stream));
  test_support::ScratchDirectory scratch;
  Bytes archive;
  for (const Stream& stream : streams) archive.insert(archive.end(), stream.packed.begin(), stream.packed.end());
  test_support::write_file(scratch / "archive", archive);
  auto open_archive = [&] {
    pinstall::state.archive_file = pinstall::open_stream((scratch / "archive").c_str(), "rb");
    ASSERT_NE(pinstall::state.archive_file, nullptr);
    pinstall::state.volume_end = static_cast<std::uint32_t>(archive.size());
  };

  struct Entry {
    Bytes file;
    std::uint16_t checksum;
    ProgressCalls progress;
    Standing after;
  };
  std::vector<Entry> expected;
  open_archive();
  for (const Stream& stream : streams) {
    Bytes produced;
    progress_calls.clear();
    auto read = [](void*, std::uint32_t packed_left) { return pinstall::read_archive_byte(packed_left); };
    auto write = [](void* context, std::uint8_t byte, std::uint32_t) { static_cast<Bytes*>(context)->push_back(byte); };
    // The installer decodes no more than the packed bytes can restore: no
    // product is loaded, so it states no space.
    const auto packed_length = static_cast<std::uint32_t>(stream.packed.size());
    const std::uint32_t size = pinstall::decodable_size(stream.unpacked_size, packed_length, 0);
    const auto result = bench::baseline_decode(size, packed_length, {read, write, &produced, record_progress});
    produced.resize(std::min<std::size_t>(produced.size(), size));
    expected.push_back({produced, result.checksum, progress_calls, standing()});
  }

  test_support::start_fresh_run();
  open_archive();
  pinstall::state.progress_callback = record_progress;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(streams[i].what);
    progress_calls.clear();
    pinstall::state.output_file = pinstall::open_stream((scratch / "entry").c_str(), "wb");
    ASSERT_NE(pinstall::state.output_file, nullptr);
    pinstall::decode_entry(streams[i].unpacked_size, static_cast<std::uint32_t>(streams[i].packed.size()));
    pinstall::close_stream(pinstall::state.output_file);
    EXPECT_TRUE(test_support::read_file(scratch / "entry") == expected[i].file);
    EXPECT_EQ(pinstall::state.running_crc, expected[i].checksum);
    EXPECT_EQ(progress_calls, expected[i].progress);
    EXPECT_EQ(standing(), expected[i].after);
  }
}

}  // namespace
