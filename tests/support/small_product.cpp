/*
 * Builds the small product's archive spec: every title field, two notes lines, a product code and
 * four entries. The entry data comes from fixed seeds, so every call with the same format_version
 * gives the same spec. small_entry fills an EntrySpec in one expression, so the entry list below
 * reads as a table.
 */
#include "support/small_product.h"

#include <string>

namespace test_support {

namespace {

// Text-like bytes from a small alphabet, so that compression has matches
// to find; `alphabet` widens it for less repetitive data.
pellarc::Bytes text_like(std::size_t size, std::uint32_t seed, std::size_t alphabet) {
  // `alphabet` takes that many leading characters, so 8 gives only "ETAOIN S" and far more repeats
  // than 44 does.
  static const char letters[] = "ETAOIN SHRDLU\r\nCMFWYPVBGKQJXZ0123456789.,;:";
  pellarc::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // A xorshift step with shifts 13, 17 and 5. A nonzero seed never becomes zero, while a zero
    // seed would stay zero and give only 'E'.
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    bytes[i] = static_cast<std::uint8_t>(letters[seed % alphabet]);
  }
  return bytes;
}

pellarc::EntrySpec small_entry(const char* name, pellarc::Bytes data, std::uint16_t method,
                               const char* subdirectory_1 = "", const char* subdirectory_2 = "") {
  pellarc::EntrySpec entry;
  entry.name = name;
  // The data is taken by value and moved in, so the temporaries from text_like are not copied
  // again.
  entry.data = std::move(data);
  entry.method = method;
  entry.subdirectory_1 = subdirectory_1;
  entry.subdirectory_2 = subdirectory_2;
  return entry;
}

}  // namespace

pellarc::ArchiveSpec small_product(std::uint16_t format_version) {
  pellarc::ArchiveSpec blueprint;
  blueprint.format_version = format_version;
  pinstall::ProductInfo& product = blueprint.product;
  pellarc::put_text(product.archiver_version, "3.20");
  pellarc::put_text(product.archiver_revision, "A");
  pellarc::put_text(product.product_version, "1.5");
  pellarc::put_text(product.product_revision, "C");
  pellarc::put_text(product.product_name, "Comet Chess");
  pellarc::put_text(product.subtitle, "Chess among the stars");
  pellarc::put_text(product.install_directory, "\\COMET");
  pellarc::put_text(product.run_command, "COMET");
  pellarc::put_text(product.copyright_year, "1994");
  pellarc::put_text(product.copyright_holder, "Nebula Soft");
  // support_phone is set here but not in sample_product, so runs with this spec also show that
  // field.
  pellarc::put_text(product.support_phone, "1-800-555-0199");
  pellarc::put_text(product.publisher, "Nebula Soft Inc.");
  product.notes_line_count = 2;
  product.product_code_mode = 2;
  pellarc::put_text(blueprint.notes.note_line_1, "Type COMET to play.");
  pellarc::put_text(blueprint.notes.note_line_2, "Good luck.");
  pellarc::put_text(blueprint.notes.product_code, "CC15");

  const std::string readme = "Comet Chess 1.5\r\nPress F1 for help.\r\n";
  // Stored text, 3000 bytes from an 8-letter alphabet compressed, 700 less repetitive bytes two
  // directory levels down, and an empty stored file one level down.
  blueprint.entries = {
      small_entry("README.TXT", pellarc::Bytes(readme.begin(), readme.end()), pinstall::METHOD_STORED),
      small_entry("COMET.EXE", text_like(3000, 2463534242u, 8), pinstall::METHOD_LZHUF),
      small_entry("BOARD.DAT", text_like(700, 88172645u, 44), pinstall::METHOD_LZHUF, "DATA", "SETS"),
      small_entry("EMPTY.CFG", {}, pinstall::METHOD_STORED, "DATA"),
  };
  return blueprint;
}

}  // namespace test_support
