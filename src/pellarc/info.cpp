// pellarc info: every ProductInfo and ProductNotes field by its name. The
// text form is that of the product file (name = value), with the values
// the writer computes as comments, so it can start a new product file;
// --json gives the same fields for scripts.
#include <iostream>
#include <nlohmann/json.hpp>

#include "pellarc/archive_source.h"
#include "pellarc/image_source.h"
#include "pellarc/product_fields.h"
#include "pellarc/text_convert.h"
#include "pellarc/verbs.h"

namespace pellarc {
namespace {

// A TOML basic string.
std::string quoted(const std::string& text) {
  // Only double quote and backslash are escaped; other bytes pass unchanged, so He said "hi"
  // becomes "He said \"hi\"".
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// visit_product_fields calls text, setting or derived once per field, and each call prints one
// line at once to standard output.
class TextPrinter {
 public:
  explicit TextPrinter(bool has_notes) : has_notes_(has_notes) {}

  template <std::size_t N>
  void text(std::string_view name, const pinstall::TextField<N>& field, bool in_notes) {
    // Notes fields that format version 4 lacks are printed as comments, so the output still reads
    // as a product file.
    if (in_notes && !has_notes_)
      std::cout << "# " << name << ": none (format version 4 has no ProductNotes)\n";
    else
      std::cout << name << " = " << quoted(archive_text(field.view())) << '\n';
  }
  void setting(std::string_view name, std::uint8_t value, bool) {
    // Unary plus prints the byte as a number: a value of 65 prints 65, not A.
    std::cout << name << " = " << +value << '\n';
  }
  template <class T>
  void derived(std::string_view name, T value) {
    // Values the writer computes are written as comments, so a product file started from this
    // output does not set them.
    std::cout << "# " << name << " = " << +value << " (computed)\n";
  }

 private:
  bool has_notes_;
};

// Fills the given object with one key per field name; notes fields the archive lacks become null
// instead of being left out.
class JsonCollector {
 public:
  JsonCollector(nlohmann::json& out, bool has_notes) : out_(out), has_notes_(has_notes) {}

  template <std::size_t N>
  void text(std::string_view name, const pinstall::TextField<N>& field, bool in_notes) {
    if (in_notes && !has_notes_)
      out_[std::string(name)] = nullptr;
    else
      out_[std::string(name)] = archive_text(field.view());
  }
  void setting(std::string_view name, std::uint8_t value, bool) { out_[std::string(name)] = value; }
  template <class T>
  void derived(std::string_view name, T value) {
    out_[std::string(name)] = value;
  }

 private:
  nlohmann::json& out_;
  bool has_notes_;
};

// separate_file, and any value outside the three listed, falls through to the text after the
// switch.
const char* placement_text(ArchivePlacement placement) {
  switch (placement) {
    case ArchivePlacement::behind_mz_image:
      return "behind an MZ program image";
    case ArchivePlacement::behind_elf_image:
      return "behind an ELF program image";
    case ArchivePlacement::separate_file:
      break;
  }
  return "a separate archive file";
}

}  // namespace

int run_info(const ArchiveOptions& options) {
  const ArchiveReader reader(archive_volume_files(options.archive, options.images));
  const pinstall::ArchiveHeader& header = reader.header();
  if (options.json) {
    nlohmann::json info = {{"archive", reader.name()},
                           {"placement", placement_text(reader.placement())},
                           {"archive_start", reader.archive_start()},
                           {"format_version", header.format_version},
                           {"entry_count", header.entry_count}};
    JsonCollector collector(info, reader.has_notes());
    visit_product_fields(reader.product(), reader.notes(), collector);
    // Indent of 2 with non-ASCII characters kept as they are; the replace handler turns invalid
    // UTF-8 into U+FFFD instead of throwing during dump.
    std::cout << info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    std::cout << "# " << reader.name() << ": " << placement_text(reader.placement()) << ", format version "
              << header.format_version << ", " << header.entry_count
              << (header.entry_count == 1 ? " entry\n" : " entries\n");
    TextPrinter printer(reader.has_notes());
    visit_product_fields(reader.product(), reader.notes(), printer);
  }
  // Once the reader has been built, info returns success on both paths.
  return EXIT_SUCCESS_STATUS;
}

}  // namespace pellarc
