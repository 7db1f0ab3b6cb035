// Placeholder until this module is built.
#include "extract/entry_extraction.h"
namespace pinstall {
void extract_entry() {}
void copy_stored_data(std::uint32_t) {}
void show_bytes_installed() {}
bool is_plain_component(const char*, bool) { return false; }
}
