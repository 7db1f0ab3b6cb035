// Turns one archive entry into one installed file: checks the ChunkHeader,
// builds the path with up to two subdirectories, writes the bytes (copied
// or decoded) and stamps the file with its stored date and time. The file
// is staged beside its target: put_entry_in_place gives it the target's
// name once the caller has checked it.
#pragma once

#include <cstdint>

namespace pinstall {

void extract_entry();
// The file just extracted replaces whatever had its name (error 2, 1 when
// it cannot).
void put_entry_in_place();
void copy_stored_data(std::uint32_t length);
// Rewrites the installed-bytes counter in place at column 32.
void show_bytes_installed();
// True when a name field of an entry is one plain component (host safety).
bool is_plain_component(const char* name, bool may_be_empty);

}  // namespace pinstall
