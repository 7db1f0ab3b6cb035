// Placeholder until this module is built.
#include "dialogue/messages.h"
#include <cstdlib>
namespace pinstall {
void print_centered(const char*, ...) {}
int read_yes_no_escape() { return 27; }
void show_installed_count(std::uint32_t, std::uint32_t) {}
void abort_by_user() { std::abort(); }
}
