// The archive reader on arbitrary volume files: the input's control bytes
// say how many volume files the rest is cut into, where, and whether the
// first one is a self-extracting ".EXE"; the harness then reads the archive
// the way an installation does (header records, the name scan, each
// entry's records and data through the block reader or the byte reader).
//
// Input: control byte (bits 0-1 extra volume files, bit 2 ".EXE" name,
// bit 3 data through the byte reader first, bits 4-5 keys before ESC at a
// disk prompt), one u16 per extra volume (the length of the file before
// it), then the bytes of all volume files.
#include <string>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "fuzz_input.h"
#include "fuzz_support.h"

using namespace pinstall;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t BLOCK_SIZE = 16384;

// Every byte handed out must come from a volume file: more than all the
// files hold is a reader fault.
struct Budget {
  std::uint64_t left;
  void take(std::uint64_t count) {
    fuzz_support::require(count <= left, "the reader handed out more bytes than the volume files hold");
    left -= count;
  }
};

void read_entry_data(std::uint32_t length, bool byte_reader, Budget& budget) {
  static std::uint8_t block[BLOCK_SIZE];
  if (byte_reader) {
    for (std::uint32_t remaining = length; remaining > 0; --remaining) {
      read_archive_byte(remaining);
      budget.take(1);
    }
    return;
  }
  while (length > 0) {
    const auto count = static_cast<std::uint16_t>(length < BLOCK_SIZE ? length : BLOCK_SIZE);
    read_archive(block, 1, count);
    budget.take(count);
    length -= count;
  }
}

// The installation's reading order, without writing anything.
void read_like_an_installation(bool byte_reader_first, Budget& budget) {
  locate_archive();
  read_archive_header();
  archive_has_entry("README.TXT");
  for (std::uint32_t entry = 0; entry < state.header.entry_count; ++entry) {
    std::uint8_t records[ENTRY_RECORDS_SIZE + CHUNK_HEADER_SIZE];
    read_archive(records, ENTRY_HEADER_SIZE, 1);
    read_archive(records + ENTRY_HEADER_SIZE, ENTRY_INFO_SIZE, 1);
    read_archive(records + ENTRY_RECORDS_SIZE, 1, CHUNK_HEADER_SIZE);
    budget.take(sizeof records);
    state.entry_header = parse_entry_header(records);
    const ChunkHeader chunk = parse_chunk_header(records + ENTRY_RECORDS_SIZE);
    if (chunk.magic != CHUNK_MAGIC) return;  // the installation ends here
    const std::uint32_t length = state.entry_header.packed_size - static_cast<std::uint32_t>(CHUNK_HEADER_SIZE);
    read_entry_data(length, ((entry & 1) == 0) == byte_reader_first, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputReader input(data, size);
  const std::uint8_t control = input.byte();
  const bool byte_reader_first = (control & 8) != 0;
  const std::string keys((control >> 4) & 3, ' ');
  const fs::path directory = fuzz_support::scratch_root() / "reader";
  const fuzz_support::VolumeFiles files = fuzz_support::write_volume_files(control, input, directory);

  fuzz_support::start_fresh_run(keys);
  fuzz_support::require(copy_text(state.archive_path, files.first.c_str()), "scratch path too long");
  Budget budget{files.total_bytes};
  fuzz_support::run_until_exit([&] { read_like_an_installation(byte_reader_first, budget); });
  fuzz_support::start_fresh_run();  // closes what the run left open
  fuzz_support::require(fuzz_support::tree_of(directory) == files.names, "the reader changed the volume files");
  return 0;
}
