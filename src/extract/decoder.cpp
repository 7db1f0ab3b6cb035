// Placeholder until this module is built.
#include "extract/decoder.h"
namespace pinstall {
std::uint32_t decode_entry(std::uint32_t, std::uint32_t) { return 0; }
void write_output_byte(std::uint8_t, std::uint32_t) {}
void reset_decoder() {}
}
