// The installer's running checksum: each byte an entry produces is folded
// into state.running_crc, which the installation sequence compares with
// the entry's stored checksum.
#pragma once

#include <cstdint>

namespace pinstall {

// Folds one byte into state.running_crc.
void crc_update(std::uint8_t byte);

}  // namespace pinstall
