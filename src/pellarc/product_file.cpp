/*
 * Reads a TOML product file into a ProductDescription by walking the shared field list once per
 * top-level key with a fresh KeyApplier. visit_product_fields offers the applier every field, and
 * only the field whose name equals the key is touched. A key no field claims, and a claimed key
 * whose value cannot be stored, each add one message to the caller's list. A syntax error adds one
 * message and stops the file. Keys are handled independently, so one bad key leaves the others
 * applied.
 */
#include "pellarc/product_file.h"

#include <toml++/toml.h>

#include <string_view>

#include "pellarc/dos_names.h"
#include "pellarc/product_fields.h"
#include "pellarc/text_convert.h"

namespace pellarc {
namespace {

// The settings are std::uint8_t, so values are checked as int64 before narrowing: 256 is refused
// rather than wrapping to 0.
constexpr std::int64_t LARGEST_SETTING = 255;

// Applies one key of the file to the field of that name, if there is one.
class KeyApplier {
 public:
  // Holds references to the key, its value and the caller's problem string, so the applier must
  // not outlive them. problem is written only when the value cannot be stored.
  KeyApplier(std::string_view key, const toml::node& value, std::uint16_t format_version,
             std::string& problem)
      : key_(key), value_(value), format_version_(format_version), problem_(problem) {}

  // Stays false when no visited field had the key's name; apply_product_file then reports an
  // unknown key.
  bool matched() const { return matched_; }

  template <std::size_t N>
  void text(std::string_view name, pinstall::TextField<N>& field, bool in_notes) {
    if (!claim(name)) return;
    // Notes fields exist only from NOTES_FORMAT_VERSION on. For an older format their value is
    // refused before its type is even checked.
    if (in_notes && format_version_ < pinstall::NOTES_FORMAT_VERSION) {
      problem_ =
          "cannot be stored: format version " + std::to_string(format_version_) + " has no ProductNotes";
      return;
    }
    // Any other TOML type (integer, boolean, table, array) is refused here.
    const auto* utf8 = value_.as_string();
    if (utf8 == nullptr) {
      problem_ = "must be a text in quotes";
      return;
    }
    std::string conversion_problem;
    // The UTF-8 text becomes code page 437. A character with no code page 437 form fails with the
    // converter's own message, passed on unchanged.
    const std::optional<std::string> cp437 = to_code_page_437(utf8->get(), conversion_problem);
    if (!cp437) {
      problem_ = conversion_problem;
      return;
    }
    // Only install_directory gets this extra check, and it runs on the converted bytes.
    if (name == "install_directory") {
      if (const auto directory_problem = install_directory_problem(*cp437)) {
        problem_ = *directory_problem;
        return;
      }
    }
    // set_text returns false when the text exceeds the field. A 40-byte text for a field of
    // capacity 32 gives "is 40 characters long; its field holds at most 32". In code page 437 one
    // byte is one character.
    if (!pinstall::set_text(field, *cp437))
      problem_ = "is " + std::to_string(cp437->size()) + " characters long; its field holds at most " +
                 std::to_string(pinstall::TextField<N>::capacity());
  }

  void setting(std::string_view name, std::uint8_t& field, bool is_flag) {
    if (!claim(name)) return;
    std::int64_t number = 0;
    // A boolean counts only for flags, as 1 or 0. For any other setting a boolean fails the
    // integer test too and gets the non-flag message.
    if (const auto* flag = value_.as_boolean(); flag != nullptr && is_flag) {
      number = flag->get() ? 1 : 0;
    } else if (const auto* integer = value_.as_integer(); integer != nullptr) {
      number = integer->get();
    } else {
      problem_ = is_flag ? "must be true, false or a number from 0 to 255" : "must be a number from 0 to 255";
      return;
    }
    // The range is tested before the cast: -1 and 300 are refused, not truncated.
    if (number < 0 || number > LARGEST_SETTING) {
      problem_ = "= " + std::to_string(number) + " is out of range (0 to 255)";
      return;
    }
    field = static_cast<std::uint8_t>(number);
  }

  // Derived fields are still matched, so a key naming one is refused with this message rather than
  // reported as unknown.
  template <class T>
  void derived(std::string_view name, T&) {
    if (claim(name)) problem_ = "is computed by pellarc and cannot be set";
  }

 private:
  bool claim(std::string_view name) {
    if (name != key_) return false;
    matched_ = true;
    return true;
  }

  std::string_view key_;
  const toml::node& value_;
  std::uint16_t format_version_;
  std::string& problem_;
  bool matched_ = false;
};

}  // namespace

// These defaults are set before the file is applied. A file key of the same name, archiver_version
// included, overwrites them.
ProductDescription default_product(const std::string& default_install_directory) {
  ProductDescription description;
  pinstall::set_text(description.product.archiver_version, PELLARC_VERSION);
  pinstall::set_text(description.product.archiver_revision, PELLARC_REVISION);
  pinstall::set_text(description.product.install_directory, default_install_directory);
  return description;
}

void apply_product_file(const std::filesystem::path& file, std::uint16_t format_version,
                        ProductDescription& description, std::vector<std::string>& problems) {
  // Every message starts with the path, e.g. "game.toml: publisher must be a text in quotes".
  const std::string where = file.string() + ": ";
  toml::table table;
  try {
    table = toml::parse_file(file.string());
  } catch (const toml::parse_error& error) {
    // On a syntax error the description is left untouched and only the position of the error's
    // start is reported.
    const toml::source_position at = error.source().begin;
    problems.push_back(where + "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                       ": " + std::string(error.description()));
    return;
  }
  // Only top-level keys are visited. A nested table under a name not in the list is one unknown
  // key, and its contents are not examined.
  for (const auto& [key, value] : table) {
    std::string problem;
    // A new applier and problem string per key, so the matched flag and message of one key never
    // carry over to the next.
    KeyApplier applier(key.str(), value, format_version, problem);
    visit_product_fields(description.product, description.notes, applier);
    if (!applier.matched())
      problems.push_back(where + "unknown key \"" + std::string(key.str()) + "\"");
    else if (!problem.empty())
      problems.push_back(where + std::string(key.str()) + " " + problem);
  }
}

}  // namespace pellarc
