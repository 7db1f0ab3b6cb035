// Makes a product of many small stored files in one directory, with our own
// archive writer, for the benchmark of installing many names:
//
//   make_many_names ARCHIVE COUNT
//
// COUNT entries (at most 65535, the format's limit) named F00001.DAT ...,
// each of 64 bytes, all in the product directory \NAMES.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "pellarc/archive_writer.h"

namespace {

constexpr int MOST_ENTRIES = 65535;
constexpr std::size_t FILE_SIZE = 64;

std::string file_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%05d.DAT", number);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc == 3 ? std::atoi(argv[2]) : 0;
  if (count < 1 || count > MOST_ENTRIES) {
    std::fprintf(stderr, "usage: make_many_names ARCHIVE COUNT (1 to %d)\n", MOST_ENTRIES);
    return 2;
  }
  try {
    pellarc::ArchiveSpec product;
    pellarc::put_text(product.product.archiver_version, "3.20");
    pellarc::put_text(product.product.product_name, "Many Names Benchmark");
    pellarc::put_text(product.product.product_version, "1.0");
    pellarc::put_text(product.product.install_directory, "\\NAMES");
    pellarc::put_text(product.product.run_command, "BENCH");
    product.entries.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
      pellarc::EntrySpec entry;
      entry.name = file_name(n);
      entry.data.assign(FILE_SIZE, static_cast<std::uint8_t>(n));
      product.entries.push_back(std::move(entry));
    }
    pellarc::write_bytes(argv[1], pellarc::build_archive(product));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_many_names: %s\n", error.what());
    return 1;
  }
  return 0;
}
