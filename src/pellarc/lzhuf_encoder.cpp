// Placeholder until the encoder is built.
#include "pellarc/lzhuf_encoder.h"
namespace pellarc {
std::vector<std::uint8_t> lzhuf_encode(std::span<const std::uint8_t>) { return {}; }
}
