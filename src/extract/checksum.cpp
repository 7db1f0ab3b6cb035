// Placeholder until this module is built.
#include "extract/checksum.h"
#include "common/installer_state.h"
namespace pinstall {
std::array<std::uint16_t, 256> crc_table{};
void init_crc_table() {}
void crc_update(std::uint8_t byte) { state.running_crc = crc_step(state.running_crc, byte); }
std::uint16_t crc_block(std::uint16_t crc, const std::uint8_t*, std::size_t) { return crc; }
}
