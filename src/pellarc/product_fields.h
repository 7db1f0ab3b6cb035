// The product description's fields by name, in record order: one list for
// the product file (which sets them) and for `pellarc info` (which shows
// them), so that both always name the same fields.
//
// A visitor gets
//   text(name, TextField<N>&, in_notes)   a text field; in_notes: ProductNotes
//   setting(name, std::uint8_t&, is_flag) a one-byte value the product file sets
//   derived(name, T&)                     a value the writer computes
#pragma once

#include <cstdint>

#include "archive/archive_format.h"

namespace pellarc {

template <class Product, class Notes, class Visitor>
void visit_product_fields(Product& product, Notes& notes, Visitor&& visitor) {
  visitor.text("archiver_version", product.archiver_version, false);
  visitor.text("archiver_revision", product.archiver_revision, false);
  visitor.text("product_version", product.product_version, false);
  visitor.text("product_revision", product.product_revision, false);
  visitor.text("product_name", product.product_name, false);
  visitor.text("subtitle", product.subtitle, false);
  visitor.text("install_directory", product.install_directory, false);
  visitor.text("run_command", product.run_command, false);
  visitor.text("directory_alias", product.directory_alias, false);
  visitor.text("copyright_year", product.copyright_year, false);
  visitor.text("copyright_holder", product.copyright_holder, false);
  visitor.text("support_phone", product.support_phone, false);
  visitor.derived("total_size", product.total_size);
  visitor.derived("space_needed_small_clusters", product.space_needed_small_clusters);
  visitor.derived("space_needed_large_clusters", product.space_needed_large_clusters);
  visitor.derived("volume_count", product.volume_count);
  visitor.setting("notes_line_count", product.notes_line_count, false);
  visitor.setting("hide_copyright", product.hide_copyright, true);
  visitor.setting("subtitle_after_copyright", product.subtitle_after_copyright, true);
  visitor.text("publisher", product.publisher, false);
  visitor.setting("product_code_mode", product.product_code_mode, false);
  visitor.derived("volume_size", product.volume_size);
  visitor.text("note_line_1", notes.note_line_1, true);
  visitor.text("note_line_2", notes.note_line_2, true);
  visitor.text("product_code", notes.product_code, true);
}

}  // namespace pellarc
