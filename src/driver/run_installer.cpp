// Placeholder until this module is built.
#include "driver/run_installer.h"
#include <cstdlib>
namespace pinstall {
void run_installer(int, const char* const*, const char*) { std::abort(); }
}
