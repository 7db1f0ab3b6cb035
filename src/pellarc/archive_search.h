// Finds archives at any offset of a file (a raw disk dump, files glued
// together, an installer whose program image is not measured as ours):
// every place where the archive's magic stands in front of a plausible
// ArchiveHeader and ProductInfo, and, when the first entry lies in the
// same file, sound entry records where the first entry starts. The file is
// read in blocks; memory does not grow with its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "archive/archive_format.h"
#include "pellarc/volume_files.h"

namespace pellarc {

struct FoundArchive {
  std::uint64_t offset = 0;  // of its ArchiveHeader in the file
  pinstall::ArchiveHeader header;
  pinstall::ProductInfo product;
};

// Calls `found` for each archive, in the order of their offsets; ToolError
// when the file cannot be opened or read.
void search_archives(const std::filesystem::path& file, const std::function<void(const FoundArchive&)>& found);
// The same in a file opened elsewhere (one on a diskette image).
void search_archives(VolumeFile& file, const std::function<void(const FoundArchive&)>& found);

}  // namespace pellarc
