// The installer's running checksum: the codec's one-byte step applied to
// state.running_crc.
#include "extract/running_crc.h"

#include "codec/checksum.h"
#include "common/installer_state.h"

namespace pinstall {

void crc_update(std::uint8_t byte) { state.running_crc = crc_step(state.running_crc, byte); }

}  // namespace pinstall
