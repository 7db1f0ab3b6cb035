// Makes the demo archive: a small DOS product with a text file, a
// compressed program, a data file in a subdirectory, two notes lines and
// a product code, so that a newcomer sees every screen of an installation.
#include <cstdio>
#include <exception>
#include <string>

#include "pellarc/archive_writer.h"

namespace {

// Copies the string's characters into Bytes one for one, with no terminating zero added.
pellarc::Bytes text(const std::string& value) { return {value.begin(), value.end()}; }

// A program-like file: repetitive enough to show the compressor at work.
pellarc::Bytes program_image() {
  // The image starts with the two letters a DOS program file starts with; everything after is
  // text.
  std::string image = "MZ";
  for (int line = 0; line < 900; ++line)
    image += "MOONBASE COMMANDER routine " + std::to_string(line % 37) + ": mov ax, " +
             std::to_string((line * 7919) % 65536) + "\r\n";
  return text(image);
}

pellarc::Bytes level_data() {
  pellarc::Bytes data(6000);
  // Each byte is (i * i + 7 * i) % 251, so it is always 0 to 250 and the same on every run; i = 2
  // gives 4 + 14 = 18.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * i + 7 * i) % 251);
  return data;
}

// Packs a DOS date: year minus 1980 from bit 9, month from bit 5, day in the low five bits;
// 1992-11-03 gives 6144 + 352 + 3 = 6499.
constexpr std::uint16_t dos_date(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Hour from bit 11 and minute from bit 5, with the seconds field left zero; 10:30 gives 20480 +
// 960 = 21440.
constexpr std::uint16_t dos_time(int hour, int minute) { return static_cast<std::uint16_t>((hour << 11) | (minute << 5)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo OUTPUT\n");
    return 2;
  }
  try {
    pellarc::ArchiveSpec blueprint;
    pinstall::ProductInfo& product = blueprint.product;
    pellarc::put_text(product.archiver_version, "3.20");
    pellarc::put_text(product.archiver_revision, "1");
    pellarc::put_text(product.product_name, "Moonbase Commander");
    pellarc::put_text(product.product_version, "1.2");
    pellarc::put_text(product.product_revision, "A");
    pellarc::put_text(product.publisher, "Lunar Softworks");
    pellarc::put_text(product.subtitle, "Strategy in the Sea of Tranquility");
    pellarc::put_text(product.install_directory, "\\MOONBASE");
    pellarc::put_text(product.run_command, "MOONBASE");
    pellarc::put_text(product.copyright_year, "1992");
    pellarc::put_text(product.copyright_holder, "Lunar Softworks");
    // Two, matching the two note lines filled in below.
    product.notes_line_count = 2;
    product.product_code_mode = 2;
    pellarc::put_text(blueprint.notes.note_line_1, "Run SETUP.EXE in the MOONBASE directory to choose a sound card.");
    pellarc::put_text(blueprint.notes.note_line_2, "Saved games go to the SAVES subdirectory.");
    pellarc::put_text(blueprint.notes.product_code, "MBC12");

    pellarc::EntrySpec readme;
    readme.name = "README.TXT";
    readme.data = text("MOONBASE COMMANDER 1.2\r\n\r\nType MOONBASE to start.\r\n");
    readme.file_date = dos_date(1992, 11, 3);
    readme.file_time = dos_time(10, 30);
    pellarc::EntrySpec program;
    program.name = "MOONBASE.EXE";
    program.data = program_image();
    program.method = pinstall::METHOD_LZHUF;
    program.file_date = dos_date(1992, 11, 2);
    program.file_time = dos_time(18, 4);
    pellarc::EntrySpec levels;
    levels.name = "LEVEL1.DAT";
    // Places LEVEL1.DAT under DATA instead of the product directory itself.
    levels.subdirectory_1 = "DATA";
    levels.data = level_data();
    levels.method = pinstall::METHOD_LZHUF;
    levels.file_date = dos_date(1992, 10, 28);
    levels.file_time = dos_time(9, 12);
    // The entries are copied in this order.
    blueprint.entries = {readme, program, levels};

    pellarc::write_bytes(argv[1], pellarc::build_archive(blueprint));
  } catch (const std::exception& failure) {
    // Any failure thrown while building or writing the archive ends with status 1, apart from the
    // usage error's 2.
    std::fprintf(stderr, "make_demo: %s\n", failure.what());
    return 1;
  }
  return 0;
}
