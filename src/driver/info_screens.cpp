// Placeholder until this module is built.
#include "driver/info_screens.h"
#include <cstdlib>
namespace pinstall {
void show_installer_version() { std::abort(); }
void show_syntax() { std::abort(); }
void show_product_version() { std::abort(); }
void show_product_help() { std::abort(); }
}
