// A file whose compressed code is zero bits alone: an entry can store it
// with no packed byte at all, since zero bits follow the packed data
// without end.
#pragma once

#include <cstdint>

#include "pellarc/archive_writer.h"

namespace test_support {

// At least `size` bytes, up to the end of the symbol that reaches it (a
// match may run past `size`; the file then ends with it, as a sound stream
// does), decoded as the installer's first compressed entry is (ring tail
// zero).
pellarc::Bytes zero_bit_file(std::uint32_t size);

}  // namespace test_support
