// The installer's compressed-entry decoder: the shared LZHUF core fed by
// the archive's byte reader, each produced byte folded into the running
// checksum and written through a 16,384-byte buffer into the entry's file.
#include "extract/decoder.h"

#include <array>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "extract/checksum.h"
#include "extract/lzhuf_decoder.h"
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

struct ArchiveByteSource {
  std::uint8_t operator()(std::uint32_t packed_left) { return read_archive_byte(packed_left); }
};

// Every produced byte enters the checksum; only the entry's first
// unpacked_size bytes go to the file. Damaged data can end in a match that
// runs past the entry's end: its surplus would otherwise stay in
// output_buffer and be written into the next entry's file.
struct EntryFileSink {
  std::uint32_t entry_size;
  std::uint32_t left_to_write;
  void operator()(std::uint8_t byte) {
    state.running_crc = crc_step(state.running_crc, byte);  // crc_update, inlined
    if (left_to_write == 0) return;
    --left_to_write;
    write_output_byte(byte, entry_size);
  }
};

}  // namespace

std::uint32_t decode_entry(std::uint32_t unpacked_size, std::uint32_t packed_length) {
  state.running_crc = CRC_INITIAL;
  ArchiveByteSource source;
  EntryFileSink sink{unpacked_size, unpacked_size};
  return decode_lzhuf(decoder, unpacked_size, packed_length, source, sink, state.progress_callback);
}

void write_output_byte(std::uint8_t byte, std::uint32_t entry_size) {
  if (static_cast<std::uint32_t>(output_count) < entry_size) output_buffer[output_count++] = byte;
  const std::uint32_t unflushed = entry_size - output_flushed;
  output_limit = unflushed <= static_cast<std::uint32_t>(OUTPUT_BUFFER_SIZE)
                     ? static_cast<std::int16_t>(unflushed)
                     : OUTPUT_BUFFER_SIZE;
  if (output_count < output_limit) return;

  const auto count = static_cast<std::uint32_t>(output_count);
  if (write_stream(output_buffer.data(), count, state.output_file) != count)
    report_fatal_error(2, 3);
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
