// Bytes lent in place from the read-ahead, and a gathering stream that
// holds lent bytes instead of copying them: reads see the stream's logical
// position whichever way they go, across the read-ahead's refills; held
// bytes reach the file in order beside plain writes, by every call that
// writes gathered bytes; and a write the host refuses is still reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "support/test_support.h"

using namespace pinstall;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t MIB = 1024 * 1024;

// Bytes without a period, so that a window read at a wrong offset shows.
Bytes random_bytes(std::size_t size, unsigned seed) {
  std::minstd_rand generator(seed);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator() >> 7);
  return bytes;
}

bool same(std::span<const std::uint8_t> got, const Bytes& content, std::size_t at) {
  return at + got.size() <= content.size() && std::equal(got.begin(), got.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
}

class StreamInPlaceTest : public ScratchDriveC {
 protected:
  // A source file of these bytes, opened for reading.
  Stream* open_source(const Bytes& content) {
    test_support::write_file(scratch / "SOURCE.BIN", content);
    return open_stream("C:\\SOURCE.BIN", "rb");
  }
  // The source of these bytes, and a gathering output stream.
  void open_copy(const Bytes& content, const char* output, Stream*& source, Stream*& out) {
    source = open_source(content);
    out = open_stream(output, "wb");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(out, nullptr);
    gather_stream_writes(out);
  }
  std::uintmax_t output_size() const { return std::filesystem::file_size(scratch / "OUT.BIN"); }
};

// Lent reads, plain reads and both kinds of seek in a random order, each
// checked against a model of the position: every read gives the file's
// bytes at the position, full unless it reaches the end of the file.
TEST_F(StreamInPlaceTest, ReadsInPlaceAndPlainReadsAndSeeksShareOnePosition) {
  const Bytes content = random_bytes(2 * MIB + 70000 + 123, 5);
  Stream* stream = open_source(content);
  ASSERT_NE(stream, nullptr);
  std::minstd_rand choose(11);
  const std::size_t sizes[] = {1, 10, 30, 39, 16384, 16385, 65536, 200000};
  std::size_t at = 0;
  bool at_end = false;
  Bytes plain(200000);
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + " at " + std::to_string(at));
    const unsigned kind = static_cast<unsigned>(choose() % 8);
    const std::size_t count = sizes[choose() % std::size(sizes)];
    const std::size_t expected = std::min(count, content.size() - std::min(at, content.size()));
    if (kind < 4) {
      const std::span<const std::uint8_t> got = read_stream_in_place(stream, count);
      ASSERT_EQ(got.size(), expected);
      ASSERT_TRUE(same(got, content, at));
    } else if (kind < 6) {
      ASSERT_EQ(read_stream(plain.data(), count, stream), expected);
      ASSERT_TRUE(same({plain.data(), expected}, content, at));
    } else {
      // Anywhere in the file, often just before the end; backwards from here too.
      const auto target = static_cast<std::int64_t>(kind == 6 ? choose() % (content.size() + 1)
                                                               : content.size() - std::min<std::size_t>(count, content.size()));
      const bool from_start = choose() % 2 == 0;
      const auto offset = static_cast<std::int32_t>(from_start ? target : target - static_cast<std::int64_t>(at));
      ASSERT_EQ(seek_stream(stream, offset, from_start ? SeekOrigin::start : SeekOrigin::current), 0);
      at = static_cast<std::size_t>(target);
      at_end = false;
      ASSERT_EQ(tell_stream(stream), at);
      continue;
    }
    at += expected;
    at_end = at_end || expected < count;
    ASSERT_EQ(tell_stream(stream), at);
    ASSERT_EQ(stream_at_end(stream), at_end);
  }
  EXPECT_EQ(close_stream(stream), 0);
}

// Copying block by block, every block is whole until the file ends, also
// where blocks straddle the read-ahead's refills; the end is met only by a
// read that comes up short.
TEST_F(StreamInPlaceTest, LentBlocksAreShortOnlyAtTheEndOfTheFile) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, MIB, 2 * MIB + 10000}) {
    for (const std::size_t block : {std::size_t{16384}, std::size_t{10000}}) {
      SCOPED_TRACE(std::to_string(length) + " bytes in blocks of " + std::to_string(block));
      const Bytes content = random_bytes(length, static_cast<unsigned>(length + block));
      Stream* stream = open_source(content);
      ASSERT_NE(stream, nullptr);
      std::size_t at = 0;
      for (;;) {
        const std::span<const std::uint8_t> got = read_stream_in_place(stream, block);
        ASSERT_EQ(got.size(), std::min(block, length - at));
        ASSERT_TRUE(same(got, content, at));
        at += got.size();
        EXPECT_EQ(stream_at_end(stream), got.size() < block);
        if (got.size() < block) break;
      }
      EXPECT_EQ(at, length);
      EXPECT_EQ(close_stream(stream), 0);
    }
  }
}

// Lent blocks written one behind the other, with plain writes and a lent
// block written twice between them, in blocks that do and do not divide
// the read-ahead: the file gets every byte in order, and some were held
// back on the way.
TEST_F(StreamInPlaceTest, HeldBytesReachTheFileInOrderBesidePlainWrites) {
  const Bytes content = random_bytes(3 * MIB + 777, 3);
  for (const std::size_t block : {std::size_t{16384}, std::size_t{10000}}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    Stream* source = nullptr;
    Stream* out = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_copy(content, "C:\\OUT.BIN", source, out));
    Bytes expected;
    const auto write = [&](std::span<const std::uint8_t> bytes) {
      ASSERT_EQ(write_stream(bytes.data(), bytes.size(), out), bytes.size());
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      ASSERT_EQ(tell_stream(out), expected.size());
    };
    const Bytes plain = random_bytes(100, 9);
    std::uintmax_t held_back = 0;
    for (int n = 0;; ++n) {
      const std::span<const std::uint8_t> lent = read_stream_in_place(source, block);
      if (lent.empty()) break;
      write(lent);
      if (n % 5 == 4) write(plain);
      if (n % 13 == 12) write(lent);
      held_back = std::max<std::uintmax_t>(held_back, expected.size() - output_size());
    }
    EXPECT_GT(held_back, block) << "the lent bytes were held, not written block by block";
    EXPECT_EQ(flush_stream(out), 0);
    EXPECT_EQ(test_support::read_file(scratch / "OUT.BIN"), expected);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(close_stream(source), 0);
  }
}

// Held bytes are written wherever gathered ones are: by the flush, by
// handing out the descriptor, by a seek and by the close.
TEST_F(StreamInPlaceTest, EveryCallThatWritesGatheredBytesWritesHeldOnes) {
  const Bytes content = random_bytes(5000, 4);
  const std::pair<const char*, std::function<void(Stream*)>> calls[] = {
      {"flush_stream", [](Stream* out) { EXPECT_EQ(flush_stream(out), 0); }},
      {"stream_handle", [](Stream* out) { EXPECT_GE(stream_handle(out), 0); }},
      {"seek_stream", [](Stream* out) { EXPECT_EQ(seek_stream(out, 0, SeekOrigin::current), 0); }},
      {"close_stream", [](Stream* out) { EXPECT_EQ(close_stream(out), 0); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    Stream* source = nullptr;
    Stream* out = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_copy(content, "C:\\OUT.BIN", source, out));
    const std::span<const std::uint8_t> lent = read_stream_in_place(source, content.size());
    ASSERT_EQ(write_stream(lent.data(), lent.size(), out), content.size());
    EXPECT_EQ(output_size(), 0u);
    call(out);
    EXPECT_EQ(test_support::read_file(scratch / "OUT.BIN"), content);
    close_all_streams();
  }
}

// /dev/full takes nothing. A copy of lent blocks learns it from a write
// during the copy, whether the held bytes went out when they reached the
// end of the read-ahead or before it was refilled; bytes held at the end
// fail the flush; the close fails too.
TEST_F(StreamInPlaceTest, ARefusedWriteOfHeldBytesIsReported) {
  const Bytes content = random_bytes(3 * MIB, 6);
  for (const std::size_t block : {std::size_t{16384}, std::size_t{10000}}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    Stream* source = nullptr;
    Stream* out = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_copy(content, "/dev/full", source, out));
    bool refused = false;
    while (!refused) {
      const std::span<const std::uint8_t> lent = read_stream_in_place(source, block);
      if (lent.empty()) break;
      refused = write_stream(lent.data(), lent.size(), out) != lent.size();
    }
    EXPECT_TRUE(refused) << "reported during the copy";
    EXPECT_EQ(close_stream(out), -1);
    close_all_streams();
  }

  Stream* source = nullptr;
  Stream* out = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_copy(content, "/dev/full", source, out));
  const std::span<const std::uint8_t> lent = read_stream_in_place(source, 16384);
  EXPECT_EQ(write_stream(lent.data(), lent.size(), out), lent.size()) << "held, not yet written";
  EXPECT_EQ(flush_stream(out), -1);
  EXPECT_EQ(close_stream(out), -1);
}

}  // namespace
