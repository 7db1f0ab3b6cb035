// Placeholder until this module is built.
#include "destination/free_space.h"
namespace pinstall {
std::uint8_t has_enough_space(char) { return SPACE_NO_DRIVE; }
}
