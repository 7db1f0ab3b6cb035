/*
 * Builds the sample product's archive spec and drives whole installer runs for the fixture. SetUp
 * resets the run state, maps drive C to a scratch directory and writes an ELF stub with no archive
 * behind it into the archive directory. write_archive puts a built archive beside the stub. run
 * and run_program call the installer with scripted keys until its exit hook ends the run, and
 * return the status.
 */
#include "support/install_fixture.h"

#include "driver/run_installer.h"
#include "platform/console.h"
#include "platform/drive_map.h"

namespace test_support {

namespace {

// Copies the characters as they are, with no terminating zero.
pellarc::Bytes text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

pellarc::Bytes patterned_bytes(std::size_t size) {
  pellarc::Bytes bytes(size);
  std::uint32_t value = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    // A linear congruential step from the fixed start 12345, so every call with the same size
    // gives the same bytes. (value >> 16) & 15 picks one of the string's 16 characters, so A is
    // chosen four times in sixteen.
    value = value * 1103515245u + 12345u;
    // Mostly a few letters, so the compressed entry really compresses.
    bytes[i] = static_cast<std::uint8_t>("AAAABBBCCDEFGH\r\n"[(value >> 16) & 15]);
  }
  return bytes;
}

}  // namespace

pellarc::ArchiveSpec sample_product() {
  pellarc::ArchiveSpec blueprint;
  pinstall::ProductInfo& product = blueprint.product;
  pellarc::put_text(product.archiver_version, "3.20");
  pellarc::put_text(product.archiver_revision, "A");
  pellarc::put_text(product.product_version, "2.10");
  pellarc::put_text(product.product_revision, "B");
  pellarc::put_text(product.product_name, "Star Pilot");
  pellarc::put_text(product.subtitle, "The Space Flight Simulator");
  pellarc::put_text(product.install_directory, "\\STARPLT");
  pellarc::put_text(product.run_command, "PILOT");
  pellarc::put_text(product.copyright_year, "1993");
  pellarc::put_text(product.copyright_holder, "Orbital Games");
  pellarc::put_text(product.publisher, "Orbital Games Ltd.");
  product.notes_line_count = 2;
  product.product_code_mode = 2;
  pellarc::put_text(blueprint.notes.note_line_1, "Type PILOT to start the game.");
  pellarc::put_text(blueprint.notes.note_line_2, "Read README.TXT first.");
  pellarc::put_text(blueprint.notes.product_code, "SP210");

  pellarc::EntrySpec readme;
  readme.name = "README.TXT";
  readme.data = text_bytes("Star Pilot\r\nFly safely.\r\n");
  pellarc::EntrySpec program;
  program.name = "PILOT.EXE";
  // Only this entry sets a method; readme and levels keep the EntrySpec default.
  program.data = patterned_bytes(40000);
  program.method = pinstall::METHOD_LZHUF;
  pellarc::EntrySpec levels;
  levels.name = "LEVELS.DAT";
  levels.subdirectory_1 = "DATA";
  levels.data = patterned_bytes(3000);
  blueprint.entries = {readme, program, levels};
  return blueprint;
}

void InstallFixture::SetUp() {
  // Saved before the run so that TearDown can return here, whichever directory the run changes to.
  working_directory = std::filesystem::current_path();
  // The fresh run resets the drive map along with the rest, so drive C must be mapped after it,
  // never before.
  start_fresh_run();
  pinstall::map_drive('C', drive_c.path().c_str());
  no_archive_program = (archives / "SETUP").string();
  pellarc::write_bytes(no_archive_program, pellarc::elf_stub(4096));
}

void InstallFixture::TearDown() { std::filesystem::current_path(working_directory); }

std::string InstallFixture::write_archive(const pellarc::ArchiveSpec& blueprint, const std::string& name) {
  return write_archive_bytes(pellarc::build_archive(blueprint), name);
}

std::string InstallFixture::write_archive_bytes(const pellarc::Bytes& bytes, const std::string& name) {
  const std::string path = (archives / name).string();
  pellarc::write_bytes(path, bytes);
  return path;
}

int InstallFixture::run(const std::vector<std::string>& arguments, const std::string& keys) {
  return run_program(no_archive_program, arguments, keys);
}

int InstallFixture::run_program(const std::string& program_file, const std::vector<std::string>& arguments,
                                const std::string& keys) {
  // Argument 0 is this fixed DOS path whatever program_file is. The pointers point into
  // `arguments`, which outlives the run, and argc leaves out the closing null.
  std::vector<const char*> argv{"C:\\DOWNLOAD\\SETUP.EXE"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  pinstall::set_scripted_keys(keys);
  // The exit hook installed in SetUp throws, so the run ends here with its status; a run that
  // returns instead counts as a failure.
  return run_until_exit([&] {
    pinstall::run_installer(static_cast<int>(argv.size() - 1), argv.data(), program_file.c_str());
  });
}

}  // namespace test_support
