// Placeholder until this module is built.
#include "platform/drive_map.h"
namespace pinstall {
void reset_drive_map() {}
bool map_drive(char, const char*) { return false; }
bool drive_exists(char) { return false; }
const char* drive_host_directory(char) { return nullptr; }
bool is_dos_path(const char*) { return false; }
bool resolve_path(const char*, char*, std::size_t) { return false; }
bool set_drive_current_directory(char, const char*) { return false; }
}
