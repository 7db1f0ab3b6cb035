// The executable put in front of a self-extracting archive (--sfx): an MZ
// program, measured by its MZ header (pages and last-page bytes), or the
// host installer in ELF form, measured by e_shoff + e_shnum * e_shentsize.
// A stub must end exactly with its image: bytes behind it would be taken
// for the archive (a stub that already carries one is refused).
#pragma once

#include <filesystem>

#include "pellarc/archive_writer.h"

namespace pellarc {

enum class StubKind { mz, elf };

struct ProgramStub {
  StubKind kind = StubKind::mz;
  Bytes image;
};

// ToolError naming the file when it cannot be read, is neither MZ nor
// ELF, cannot be measured, or does not end with its image.
ProgramStub load_program_stub(const std::filesystem::path& file);

}  // namespace pellarc
