// Creates the destination directory, or reuses an existing one after a
// question, or picks an alternate name ending in a digit; then announces
// it, shows the notes and writes the marker file where the archive asks.
#pragma once

namespace pinstall {

inline constexpr const char* MARKER_FILE_NAME = "RERUZI.SHL";

void prepare_destination();
// -1: no ordinary file; 1: an earlier installation of this product; 0: other files.
int check_existing_directory(const char* path);

}  // namespace pinstall
