// Turns one archive entry into one installed file: checks the ChunkHeader,
// builds the path with up to two subdirectories, writes the bytes (copied
// or decoded) and stamps the file with its stored date and time.
#pragma once

#include <cstdint>

namespace pinstall {

void extract_entry();
void copy_stored_data(std::uint32_t length);
// Rewrites the installed-bytes counter in place at column 32.
void show_bytes_installed();
// True when a name field of an entry is one plain component (host safety).
bool is_plain_component(const char* name, bool may_be_empty);

}  // namespace pinstall
