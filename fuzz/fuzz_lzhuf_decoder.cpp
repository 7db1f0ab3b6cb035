// The LZHUF decoder core on arbitrary packed bytes, against a plain second
// decoder (reference_lzhuf.h), and the archive tool's encoder against both.
//
// Input: a mode byte; the mode is its value modulo 3.
//   mode 0: two entries decoded in a row with one state each, so the
//     ring's tail carries over: u16 unpacked size of each, a u16 for where
//     the packed bytes are split between them, a byte for the size of the
//     buffer a buffered source hands out (1 to 256), then the packed bytes.
//     The core decodes them twice, through a one-byte source and a
//     byte-at-a-time sink and through a buffered source and a block sink;
//     both must give exactly what the reference gives (every byte, the
//     count, the packed bytes taken).
//   mode 1: the rest (its first 1,280 bytes) is a file, encoded with the
//     parse the mode byte names; decoding must give it back byte for byte,
//     take every packed byte, and the file is never more than 24 bytes per
//     packed byte (a 30-byte match in a 1-bit symbol and a 9-bit distance).
//   mode 2: the installer's own decode_entry, fed by its archive reader
//     from two volume files and writing an entry file, on the same two
//     entries as mode 0 (a u16 more gives the length of the first volume):
//     the file, the running checksum and the bytes taken from the archive
//     must be what the reference gives when it decodes no further than the
//     packed bytes can reach (24 bytes per byte, the two read ahead counted).
//
// Bounds, so that a run explores: an input decodes at most 1,280 bytes (both
// entries together in modes 0 and 2, the file in mode 1). Every symbol
// updates the adaptive tree, which under the sanitizers and coverage
// counting costs far more than the rest of an input, and each byte is
// decoded two or three times, so the time per input follows the bytes
// decoded. 1,280 bytes still let one entry pass the first progress report
// at 1,024 bytes, carry the ring's tail over to the next entry and copy
// from the ring's initial spaces. run.sh caps an input at 4,096 bytes:
// room for the packed bytes of 1,280 decoded ones even at 25 bits a symbol.
// What needs more is left to the unit tests: the tree's halving rebuild
// (32,485 symbols into one entry), entries past the ring's 4,096 bytes,
// files past the encoder's 4,096-byte window and parse blocks, and packed
// streams past the archive reader's 16 KiB buffer. This file is built
// without comparison tracing (CMakeLists.txt says why).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "extract/decoder.h"
#include "codec/lzhuf_decoder.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "codec/lzhuf_encoder.h"
#include "platform/disk_files.h"
#include "reference_lzhuf.h"

using namespace pinstall;
using fuzz_support::require;

namespace {

constexpr std::uint32_t LONGEST_MATCH = 30;
constexpr std::uint64_t MOST_BYTES_PER_PACKED_BYTE = 24;
// Past this many bytes per packed byte only zero bits are left to decode:
// nothing new, and slow.
constexpr std::uint32_t SIZE_BOUND_PER_PACKED_BYTE = 32;
constexpr std::uint32_t MOST_DECODED_PER_INPUT = 1280;

// The byte reader's way: a byte at a time, with its count of bytes left.
struct OneByteSource {
  std::span<const std::uint8_t> bytes;
  std::size_t taken = 0;
  std::uint8_t operator()(std::uint32_t packed_left) {
    require(taken < bytes.size(), "the decoder asked for more bytes than it was given");
    require(packed_left == bytes.size() - taken, "the decoder's count of packed bytes is off");
    return bytes[taken++];
  }
};

// The archive reader's way: a refill hands out one byte and buffers up to
// `chunk` - 1 more of the entry, which the core may take in bulk.
struct BufferedSource {
  std::span<const std::uint8_t> bytes;
  std::size_t chunk;
  std::size_t taken = 0;
  std::size_t buffer_end = 0;
  std::uint8_t operator()(std::uint32_t packed_left) {
    require(taken == buffer_end, "the decoder refilled with buffered bytes left");
    require(taken < bytes.size(), "the decoder asked for more bytes than it was given");
    require(packed_left == bytes.size() - taken, "the decoder's count of packed bytes is off");
    buffer_end = std::min(bytes.size(), taken + chunk);
    return bytes[taken++];
  }
  std::span<const std::uint8_t> buffered() const { return bytes.subspan(taken, buffer_end - taken); }
  void take(std::size_t count) {
    require(count <= buffer_end - taken, "the decoder took bytes that were not buffered");
    taken += count;
  }
};

struct ByteSink {
  std::vector<std::uint8_t>& out;
  void operator()(std::uint8_t byte) { out.push_back(byte); }
};

struct BlockSink {
  std::vector<std::uint8_t>& out;
  void operator()(const std::uint8_t* bytes, std::size_t count) {
    require(count <= OUTPUT_BLOCK_SIZE, "a block larger than the output buffer");
    out.insert(out.end(), bytes, bytes + count);
  }
};

std::uint32_t last_progress = 0;
void check_progress(std::uint32_t /*entry_size*/, std::uint32_t produced) {
  require(produced > last_progress, "progress went backwards");
  last_progress = produced;
}

struct Decoded {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> produced;
  std::vector<std::size_t> taken;
  bool operator==(const Decoded&) const = default;
};

struct Entry {
  std::span<const std::uint8_t> packed;
  std::uint32_t unpacked_size;
};

template <bool buffered>
Decoded decode_with_core(const std::vector<Entry>& entries, std::size_t chunk) {
  static LzhufDecoderState decoder;
  decoder = LzhufDecoderState{};
  Decoded decoded;
  for (const Entry& entry : entries) {
    last_progress = 0;
    const std::size_t before = decoded.bytes.size();
    std::uint32_t produced;
    std::size_t taken;
    if constexpr (buffered) {
      BufferedSource source{entry.packed, chunk};
      BlockSink sink{decoded.bytes};
      produced = decode_lzhuf(decoder, entry.unpacked_size, static_cast<std::uint32_t>(entry.packed.size()), source,
                              sink, check_progress);
      taken = source.taken;
    } else {
      OneByteSource source{entry.packed};
      ByteSink sink{decoded.bytes};
      produced = decode_lzhuf(decoder, entry.unpacked_size, static_cast<std::uint32_t>(entry.packed.size()), source,
                              sink, check_progress);
      taken = source.taken;
    }
    require(produced == decoded.bytes.size() - before, "the count returned differs from the bytes produced");
    require(produced >= entry.unpacked_size && produced < entry.unpacked_size + LONGEST_MATCH,
            "decoding ended at the wrong count");
    decoded.produced.push_back(produced);
    decoded.taken.push_back(taken);
  }
  return decoded;
}

Decoded decode_with_reference(const std::vector<Entry>& entries) {
  reference_lzhuf::Decoder reference;
  Decoded decoded;
  for (const Entry& entry : entries) {
    std::size_t taken = 0;
    decoded.produced.push_back(reference.decode(entry.packed, entry.unpacked_size, decoded.bytes, taken));
    decoded.taken.push_back(taken);
  }
  return decoded;
}

// Two entries' sizes and packed bytes from the input, each size bounded
// by what its packed bytes can reach, and both together by
// MOST_DECODED_PER_INPUT.
std::vector<Entry> two_entries(fuzz_support::InputReader& input, std::span<const std::uint8_t> packed) {
  const std::uint32_t sizes[] = {input.u16(), input.u16()};
  const std::size_t split = input.u16();
  const std::span<const std::uint8_t> first = packed.first(split % (packed.size() + 1));
  const std::span<const std::uint8_t> second = packed.subspan(first.size());
  std::vector<Entry> entries;
  std::uint32_t left = MOST_DECODED_PER_INPUT;
  for (const auto& [bytes, asked] : {std::pair{first, sizes[0]}, std::pair{second, sizes[1]}}) {
    const auto bound = static_cast<std::uint32_t>(bytes.size() * SIZE_BOUND_PER_PACKED_BYTE + LONGEST_MATCH);
    const std::uint32_t size = std::min({asked, bound, left});
    entries.push_back({bytes, size});
    left -= size;
  }
  return entries;
}

void compare_decoders(fuzz_support::InputReader& input) {
  fuzz_support::InputReader controls = input;
  input.take(6);
  const std::size_t chunk = std::size_t{input.byte()} + 1;
  const std::vector<Entry> entries = two_entries(controls, input.rest());
  const Decoded expected = decode_with_reference(entries);
  require(decode_with_core<false>(entries, chunk) == expected, "the one-byte core differs from the reference");
  require(decode_with_core<true>(entries, chunk) == expected, "the buffered core differs from the reference");
}

std::uint16_t crc_of(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0x8408 : crc >> 1);
  }
  return crc;
}

// The bytes taken from the archive so far: the stream's place in the whole
// archive, less what the byte reader still holds.
std::uint64_t archive_bytes_taken(std::size_t first_volume_length) {
  const std::uint64_t before = state.volume_number > 1 ? first_volume_length : 0;
  return before + tell_stream(state.archive_file) - archive_bytes_buffered().size();
}

void through_the_archive_reader(fuzz_support::InputReader& input) {
  fuzz_support::InputReader controls = input;
  input.take(6);
  const std::size_t cut = input.u16();
  const std::span<const std::uint8_t> archive = input.rest();
  const std::size_t first_length = cut % (archive.size() + 1);
  const std::filesystem::path directory = fuzz_support::scratch_root() / "decoder";
  std::filesystem::create_directories(directory);
  // Every file is made anew, never truncated: ext4 starts writing a file
  // out when it is closed after a truncation to nothing, and the next
  // truncation waits for that write, so each input waited for the disk.
  fuzz_support::empty_directory(directory);
  fuzz_support::write_file(directory / "PACKED.PLC", archive.first(first_length));
  fuzz_support::write_file(directory / "PACKED.002", archive.subspan(first_length));
  const std::string entry_file = (directory / "ENTRY").string();

  const std::vector<Entry> entries = two_entries(controls, archive);
  fuzz_support::start_fresh_run();
  state.product.volume_count = 2;
  require(copy_text(state.archive_path, (directory / "PACKED.PLC").c_str()), "scratch path too long");
  state.volume_end = static_cast<std::uint32_t>(first_length);
  state.archive_file = open_stream(state.archive_path.data(), "rb");
  reference_lzhuf::Decoder reference;
  std::uint64_t at = 0;  // where the entry's packed bytes begin in the archive
  for (const Entry& entry : entries) {
    // The reference reads what the installer's reader will hand out: the
    // entry's packed length from where the last entry left the archive.
    const std::span<const std::uint8_t> packed = archive.subspan(at, entry.packed.size());
    // The installer decodes no further than the packed bytes can reach.
    const auto decodable = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(entry.unpacked_size, MOST_BYTES_PER_PACKED_BYTE * (packed.size() + 2)));
    std::vector<std::uint8_t> expected;
    std::size_t taken = 0;
    reference.decode(packed, decodable, expected, taken);
    std::filesystem::remove(entry_file);
    state.output_file = open_stream(entry_file.c_str(), "wb");
    const int status = fuzz_support::run_until_exit(
        [&] { decode_entry(entry.unpacked_size, static_cast<std::uint32_t>(packed.size())); });
    require(status == -1, "decoding a readable archive ended the run");
    close_stream(state.output_file);
    // Every produced byte enters the checksum; only the entry's size goes
    // to the file.
    require(state.running_crc == crc_of(expected.data(), expected.size()), "the running checksum is off");
    expected.resize(std::min<std::size_t>(expected.size(), decodable));
    std::ifstream written(entry_file, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    require(file == expected, "the installer's decoded file differs from the reference");
    at += taken;
    require(archive_bytes_taken(first_length) == at, "the installer took other packed bytes than the reference");
  }
  fuzz_support::start_fresh_run();
}

void round_trip(std::uint8_t mode, std::span<const std::uint8_t> file) {
  static const pellarc::LzhufParse parses[] = {pellarc::LzhufParse::greedy, pellarc::LzhufParse::lazy,
                                               pellarc::LzhufParse::optimal};
  const std::vector<std::uint8_t> packed = pellarc::lzhuf_encode(file, parses[(mode / 3) % 3]);
  const std::vector<Entry> entries{{packed, static_cast<std::uint32_t>(file.size())}};
  const Decoded decoded = decode_with_core<true>(entries, 16384);
  require(std::equal(decoded.bytes.begin(), decoded.bytes.end(), file.begin(), file.end()),
          "the round trip changed the file");
  require(decoded.taken[0] == packed.size(), "the decoder left packed bytes of a sound stream");
  require(file.size() <= MOST_BYTES_PER_PACKED_BYTE * packed.size() + LONGEST_MATCH,
          "a sound stream gave more than 24 bytes per packed byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputReader input(data, size);
  const std::uint8_t mode = input.byte();
  switch (mode % 3) {
    case 0: compare_decoders(input); break;
    case 1: round_trip(mode, input.take(MOST_DECODED_PER_INPUT)); break;
    default: through_the_archive_reader(input); break;
  }
  return 0;
}
