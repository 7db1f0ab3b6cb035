// Placeholder until this module is built.
#include "archive/archive_reader.h"
#include <cstdlib>
namespace pinstall {
void locate_archive() {}
void locate_own_archive(const char*) {}
void read_archive_header() {}
int check_archive_magic() { return 0; }
void read_archive(void*, std::uint16_t, std::uint16_t) { std::abort(); }
void advance_volume() {}
std::uint32_t file_length_of(const char*) { return 0; }
std::uint8_t read_archive_byte(std::uint32_t) { return 0; }
int archive_has_entry(const char*) { return 0; }
std::uint32_t mz_image_length(const std::uint8_t*) { return 0; }
void reset_archive_reader() {}
}
