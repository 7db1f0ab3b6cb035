// The installer's compressed-entry decoder: the shared LZHUF core fed by
// the archive's byte reader, each produced block folded into the running
// checksum and written into the entry's file.
#include "extract/decoder.h"

#include <algorithm>
#include <array>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "codec/checksum.h"
#include "codec/lzhuf_decoder.h"
#include "platform/disk_files.h"

namespace pinstall {

namespace {

constexpr std::int16_t OUTPUT_BUFFER_SIZE = 16384;

// Lives for the whole run: ring positions 4,066..4,095 carry over from
// entry to entry.
LzhufDecoderState decoder;

std::array<std::uint8_t, OUTPUT_BUFFER_SIZE> output_buffer;
std::int16_t output_count = 0;  // bytes now held in output_buffer
std::int16_t output_limit = 0;  // fill level at which output_buffer is written
std::uint32_t output_flushed = 0;  // bytes of this entry already written

// A short write is a destination that cannot be written.
void write_to_output_file(const std::uint8_t* bytes, std::uint32_t count) {
  if (write_stream(bytes, count, state.output_file) != count) report_fatal_error(2, 3);
}

// Packed bytes come from the archive reader's buffer, in bulk when it
// holds some, else through read_archive_byte, which refills it.
struct ArchiveByteSource {
  std::uint8_t operator()(std::uint32_t packed_left) { return read_archive_byte(packed_left); }
  std::span<const std::uint8_t> buffered() { return archive_bytes_buffered(); }
  void take(std::size_t count) { take_archive_bytes(count); }
};

// The core hands over its produced bytes as blocks of OUTPUT_BLOCK_SIZE
// and a last shorter one, each written at once: the output buffer's
// 16,384-byte writes, a sixteenth as large, would cost far more calls.
// Every byte enters the checksum; only the entry's first unpacked_size
// bytes go to the file. Damaged data can end in a match that runs past
// the entry's end, and its surplus must not reach the file (nor the next
// entry's).
struct EntryFileSink {
  std::uint32_t left_to_write;
  void operator()(const std::uint8_t* bytes, std::size_t count) {
    state.running_crc = crc_block(state.running_crc, bytes, count);
    const auto written = static_cast<std::uint32_t>(std::min<std::size_t>(count, left_to_write));
    if (written == 0) return;
    write_to_output_file(bytes, written);
    left_to_write -= written;
  }
};

}  // namespace

std::uint32_t decodable_size(std::uint32_t unpacked_size, std::uint32_t packed_length, std::uint32_t space_left) {
  constexpr std::uint64_t MOST_BYTES_PER_PACKED_BYTE = 24;
  constexpr std::uint64_t BYTES_READ_AHEAD = 2;
  const std::uint64_t packed_bytes_reach = MOST_BYTES_PER_PACKED_BYTE * (packed_length + BYTES_READ_AHEAD);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(unpacked_size, std::max<std::uint64_t>(packed_bytes_reach, space_left)));
}

std::uint32_t space_left_for_entry(const ProductInfo& product, std::uint32_t bytes_before) {
  const std::uint32_t stated = std::min(product.space_needed_small_clusters, product.space_needed_large_clusters);
  return stated > bytes_before ? stated - bytes_before : 0;
}

std::uint32_t decode_entry(std::uint32_t unpacked_size, std::uint32_t packed_length) {
  state.running_crc = CRC_INITIAL;
  const std::uint32_t size =
      decodable_size(unpacked_size, packed_length, space_left_for_entry(state.product, state.bytes_installed));
  ArchiveByteSource source;
  EntryFileSink sink{size};
  return decode_lzhuf(decoder, size, packed_length, source, sink, state.progress_callback);
}

void write_output_byte(std::uint8_t byte, std::uint32_t entry_size) {
  if (static_cast<std::uint32_t>(output_count) < entry_size) output_buffer[output_count++] = byte;
  const std::uint32_t unflushed = entry_size - output_flushed;
  output_limit = unflushed <= static_cast<std::uint32_t>(OUTPUT_BUFFER_SIZE)
                     ? static_cast<std::int16_t>(unflushed)
                     : OUTPUT_BUFFER_SIZE;
  if (output_count < output_limit) return;

  const auto count = static_cast<std::uint32_t>(output_count);
  write_to_output_file(output_buffer.data(), count);
  output_flushed += count;
  output_count = 0;
  if (output_flushed >= entry_size) output_flushed = 0;
}

void reset_decoder() {
  decoder = LzhufDecoderState{};
  output_count = 0;
  output_limit = 0;
  output_flushed = 0;
}

}  // namespace pinstall
