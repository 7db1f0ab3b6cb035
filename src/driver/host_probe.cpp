// Placeholder until this module is built.
#include "driver/host_probe.h"
#include <cstdlib>
namespace pinstall {
std::uint8_t probe_host_environment() { return 1; }
void exit_installer() { std::abort(); }
}
