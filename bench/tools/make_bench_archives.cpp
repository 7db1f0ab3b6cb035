// Makes the products the whole-command benchmarks install, with our own
// archive writer, into a directory:
//
//   files/FILE1.DAT ...   the stored product's files, as cp copies them
//   STORED.PLC            those files as stored entries (directory \STORED)
//   PACKED.PLC            a product of compressed entries (directory \PACKED)
//
// Sizes in megabytes are arguments; the contents come from the
// deterministic mixed corpus, each file with its own seed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "corpus.h"
#include "pellarc/archive_writer.h"

namespace {

constexpr std::size_t MEGABYTE = 1 << 20;
constexpr int STORED_FILES = 4;
constexpr int PACKED_FILES = 16;

pellarc::ArchiveSpec product(const char* name, const char* directory) {
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.archiver_version, "3.20");
  pellarc::put_text(blueprint.product.product_name, name);
  pellarc::put_text(blueprint.product.product_version, "1.0");
  pellarc::put_text(blueprint.product.install_directory, directory);
  pellarc::put_text(blueprint.product.run_command, "BENCH");
  return blueprint;
}

std::string file_name(int number) { return "FILE" + std::to_string(number) + ".DAT"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make_bench_archives DIRECTORY [STORED_MB [PACKED_MB]]\n");
    return 2;
  }
  try {
    const std::filesystem::path directory = argv[1];
    const std::size_t stored_size = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200) * MEGABYTE;
    const std::size_t packed_size = (argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 64) * MEGABYTE;
    std::filesystem::create_directories(directory / "files");

    pellarc::ArchiveSpec stored = product("Stored Benchmark", "\\STORED");
    for (int n = 1; n <= STORED_FILES; ++n) {
      pellarc::EntrySpec entry;
      entry.name = file_name(n);
      entry.data = bench::mixed_bytes(stored_size / STORED_FILES, 1000 + static_cast<std::uint64_t>(n));
      pellarc::write_bytes(directory / "files" / entry.name, entry.data);
      stored.entries.push_back(std::move(entry));
    }
    pellarc::write_bytes(directory / "STORED.PLC", pellarc::build_archive(stored));
    stored.entries.clear();

    pellarc::ArchiveSpec packed = product("Packed Benchmark", "\\PACKED");
    for (int n = 1; n <= PACKED_FILES; ++n) {
      pellarc::EntrySpec entry;
      entry.name = file_name(n);
      entry.data = bench::mixed_bytes(packed_size / PACKED_FILES, 2000 + static_cast<std::uint64_t>(n));
      entry.method = pinstall::METHOD_LZHUF;
      packed.entries.push_back(std::move(entry));
    }
    pellarc::write_bytes(directory / "PACKED.PLC", pellarc::build_archive(packed));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_bench_archives: %s\n", error.what());
    return 1;
  }
  return 0;
}
