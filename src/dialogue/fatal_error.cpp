// Placeholder until this module is built.
#include "dialogue/fatal_error.h"
#include <cstdlib>
namespace pinstall {
void report_fatal_error(int, int) { std::abort(); }
}
