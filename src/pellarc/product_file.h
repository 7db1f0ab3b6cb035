// The product description of a new archive, read from a small TOML file:
// every ProductInfo and ProductNotes field that the writer does not compute,
// by its name (product_name = "...", notes_line_count = 2, ...). Texts are
// UTF-8 in the file and stored in code page 437; each must fit its field.
// Unknown keys, wrong types, texts too long and numbers out of range are
// problems, one message each, naming the field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"

namespace pellarc {

inline constexpr const char* PELLARC_VERSION = "1.71";
inline constexpr const char* PELLARC_REVISION = "2";

struct ProductDescription {
  pinstall::ProductInfo product;
  pinstall::ProductNotes notes;
};

// The description before the file is applied: archiver_version and
// archiver_revision are the tool's own, install_directory is
// `default_install_directory` (e.g. "\GAME"), everything else empty or 0.
ProductDescription default_product(const std::string& default_install_directory);

// Applies the file to `description`. Each problem is one message
// "FILE: field ..." appended to `problems`; the description is complete
// only when none was added. `format_version` 4 has no ProductNotes, so
// its fields are problems there.
void apply_product_file(const std::filesystem::path& file, std::uint16_t format_version,
                        ProductDescription& description, std::vector<std::string>& problems);

}  // namespace pellarc
