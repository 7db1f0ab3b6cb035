// A small product archive for sweeps and fuzz seeds: four entries (stored,
// compressed, compressed in two subdirectory levels, empty), every title
// field, notes and a marker file, about 3 KB in all, so that a test can
// afford one installation per byte of it.
#pragma once

#include <cstdint>

#include "pellarc/archive_writer.h"

namespace test_support {

// `format_version` 4 leaves the ProductNotes out.
pellarc::ArchiveSpec small_product(std::uint16_t format_version = pinstall::NOTES_FORMAT_VERSION);

}  // namespace test_support
