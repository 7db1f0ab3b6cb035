#include "pellarc/entry_data.h"

#include <array>
#include <algorithm>
#include <cstdio>
#include <span>

#include "codec/checksum.h"
#include "extract/decoder.h"
#include "extract/entry_extraction.h"
#include "pellarc/text_convert.h"
#include "pellarc/tool_error.h"

namespace pellarc {
namespace {

constexpr std::size_t BLOCK_SIZE = 16384;  // stored data is copied in blocks of this size

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// Takes the decoder's blocks: every produced byte enters the checksum, but
// bytes beyond the entry's size (from damaged data) go to no file.
class BlockWriter {
 public:
  BlockWriter(DataSink* sink, std::uint64_t size) : sink_(sink), size_left_(size) {}

  void operator()(const std::uint8_t* bytes, std::size_t count) {
    crc = pinstall::crc_block(crc, bytes, count);
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_left_));
    size_left_ -= kept;
    written += kept;
    if (sink_ != nullptr && kept > 0) sink_->write(bytes, kept);
  }

  std::uint16_t crc = pinstall::CRC_INITIAL;
  std::uint64_t written = 0;  // bytes the sink was handed

 private:
  DataSink* sink_;
  std::uint64_t size_left_;
};

// The entry's packed bytes, for the decoder: one at a time, or the ones
// already read ahead.
struct PackedSource {
  ArchiveReader& reader;
  std::uint8_t operator()(std::uint32_t /*packed_left*/) { return reader.read_data_byte(); }
  std::span<const std::uint8_t> buffered() const { return reader.data_buffered(); }
  void take(std::size_t count) { reader.take_data(count); }
};

// The decoder's progress hook is a plain function pointer: it finds the
// state it watches here, set for the one decode that passes it.
thread_local const pinstall::LzhufDecoderState* watched_state = nullptr;
thread_local std::uint32_t decoded_from_packed_bytes = 0;

void note_decoded_from_packed_bytes(std::uint32_t /*entry_size*/, std::uint32_t produced) {
  if (watched_state->input.zero_bytes == 0) decoded_from_packed_bytes = produced;
}

// Hands the sink what follows the bytes it already has.
struct SkippingWriter {
  DataSink& sink;
  std::uint64_t skip;
  void operator()(const std::uint8_t* bytes, std::size_t count) {
    const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip, count));
    skip -= skipped;
    if (count > skipped) sink.write(bytes + skipped, count - skipped);
  }
};

// A compressed entry the archive ends inside: its output still in the
// decoder's block when the packed bytes ran out is decoded again from the
// `available` packed bytes, first only to learn how far the output comes
// from them and not from the zero bits behind them (to within the 1 KiB
// progress step), then to hand the sink what it does not have yet of that.
void keep_what_decodes(ArchiveReader& reader, DataSink& sink, std::uint64_t written, std::uint32_t available) {
  pinstall::LzhufDecoderState& d = reader.decoder_state();
  const auto ring_tail = d.ring_tail;  // both decodes start from the tail the first one had
  const std::uint32_t size = reader.entry().header.unpacked_size;
  PackedSource source{reader};
  const auto discard = [](const std::uint8_t*, std::size_t) {};
  reader.rewind_data();
  watched_state = &d;
  decoded_from_packed_bytes = 0;
  const std::uint32_t decodable =
      pinstall::decodable_size(size, available, pinstall::space_left_for_entry(reader.product(), 0));
  pinstall::decode_lzhuf(d, decodable, available, source, discard,
                         note_decoded_from_packed_bytes);
  watched_state = nullptr;
  d.ring_tail = ring_tail;
  if (decoded_from_packed_bytes > written) {
    reader.rewind_data();
    SkippingWriter writer{sink, written};
    pinstall::decode_lzhuf(d, decoded_from_packed_bytes, available, source, writer, nullptr);
    d.ring_tail = ring_tail;
  }
}

void copy_stored(ArchiveReader& reader, DataSink* sink, EntryCheck& check) {
  const EntryRecords& entry = reader.entry();
  if (entry.data_length() != entry.header.unpacked_size)
    check.problems.push_back("its stored data is " + std::to_string(entry.data_length()) +
                             " bytes long but its size is " + std::to_string(entry.header.unpacked_size));
  std::array<std::uint8_t, BLOCK_SIZE> block;
  std::uint16_t crc = pinstall::CRC_INITIAL;
  while (reader.data_left() > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), reader.data_left()));
    const std::size_t got = reader.read_data(block.data(), count);
    crc = pinstall::crc_block(crc, block.data(), got);
    if (sink != nullptr) sink->write(block.data(), got);
    if (got < count) reader.data_ended();
  }
  check.checksum = crc;
}

void decode_compressed(ArchiveReader& reader, DataSink* sink, EntryCheck& check) {
  const EntryRecords& entry = reader.entry();
  // A size beyond both what the packed bytes hold and the space the archive
  // states is damage: decode no further than the installer would instead
  // of spinning on zero bits up to 4 GiB. An entry is judged on its own
  // (it may be extracted alone), so it may fill the whole stated space.
  const std::uint32_t decodable = pinstall::decodable_size(entry.header.unpacked_size, entry.data_length(),
                                                           pinstall::space_left_for_entry(reader.product(), 0));
  if (decodable < entry.header.unpacked_size)
    check.problems.push_back("its compressed data is too short for its size " +
                             std::to_string(entry.header.unpacked_size));
  BlockWriter writer(sink, decodable);
  PackedSource source{reader};
  std::uint32_t produced = 0;
  try {
    produced = pinstall::decode_lzhuf(reader.decoder_state(), decodable, entry.data_length(), source, writer, nullptr);
  } catch (const ArchiveEnded&) {
    check.missing_bytes = reader.data_left();
    if (sink != nullptr)
      keep_what_decodes(reader, *sink, writer.written, entry.data_length() - static_cast<std::uint32_t>(check.missing_bytes));
    throw;
  }
  check.checksum = writer.crc;
  if (produced > entry.header.unpacked_size)
    check.problems.push_back("its compressed data decodes to " + std::to_string(produced) +
                             " bytes, more than its size " + std::to_string(entry.header.unpacked_size));
  // The installer would stand inside this entry afterwards and misread the next.
  if (reader.data_left() > 0)
    check.problems.push_back(std::to_string(reader.data_left()) +
                             " bytes of its compressed data are left over after decoding");
}

}  // namespace

EntryCheck read_entry_data(ArchiveReader& reader, DataSink* sink) {
  pinstall::init_crc_table();
  const EntryRecords& entry = reader.entry();
  EntryCheck check;
  if (entry.chunk.magic != pinstall::CHUNK_MAGIC) {
    check.problems.push_back("its chunk header is damaged (no \"CUNK\")");
    return check;
  }
  try {
    switch (entry.chunk.method) {
      case pinstall::METHOD_STORED:
        check.data_read = true;
        copy_stored(reader, sink, check);
        break;
      case pinstall::METHOD_LZHUF:
        check.data_read = true;
        decode_compressed(reader, sink, check);
        break;
      case pinstall::METHOD_UNSUPPORTED:
        check.problems.push_back("it uses method 1, which the installer does not support");
        return check;
      default:
        check.problems.push_back("it uses the unknown storage method " + std::to_string(entry.chunk.method));
        return check;
    }
  } catch (const ArchiveEnded&) {
    // What was produced has gone to the sink; the rest is not there.
    if (check.missing_bytes == 0) check.missing_bytes = reader.data_left();
    check.problems.push_back("the archive ends early, in its data (" + std::to_string(check.missing_bytes) +
                             " of its " + std::to_string(entry.data_length()) + " bytes missing)");
    reader.drop_data();
    return check;
  }
  // The installer compares no checksum for an empty file.
  if (entry.header.unpacked_size != 0) check.checksum_ok = check.checksum == entry.info.checksum;
  if (check.checksum_ok == false)
    check.problems.push_back("it failed the checksum (" + hex4(check.checksum) + " instead of " +
                             hex4(entry.info.checksum) + ")");
  if (!check.problems.empty()) reader.mark_entry_damaged();
  return check;
}

std::optional<std::string> entry_name_problem(const EntryRecords& entry) {
  if (!pinstall::is_plain_component(entry.header.name.c_str(), false))
    return "its name is not one plain file name";
  if (!pinstall::is_plain_component(entry.info.subdirectory_1.c_str(), true) ||
      !pinstall::is_plain_component(entry.info.subdirectory_2.c_str(), true))
    return "a subdirectory name is not one plain name";
  return std::nullopt;
}

std::string entry_path_text(const EntryRecords& entry) {
  std::string path;
  if (!entry.info.subdirectory_1.empty()) path += archive_text(entry.info.subdirectory_1.view()) + "/";
  if (!entry.info.subdirectory_2.empty()) path += archive_text(entry.info.subdirectory_2.view()) + "/";
  return path + archive_text(entry.header.name.view());
}

std::string entry_label(const EntryRecords& entry) {
  const std::string path = entry_path_text(entry);
  return "entry " + std::to_string(entry.number) + (path.empty() ? "" : ", " + path);
}

std::string method_name(std::uint16_t method) {
  switch (method) {
    case pinstall::METHOD_STORED:
      return "stored";
    case pinstall::METHOD_LZHUF:
      return "lzhuf";
    default:
      return "method " + std::to_string(method);
  }
}

}  // namespace pellarc
