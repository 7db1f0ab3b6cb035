// Placeholder until this module is built.
#include "platform/disk_files.h"
#include <cstdlib>
namespace pinstall {
Stream* open_stream(const char*, const char*) { return nullptr; }
std::size_t read_stream(void*, std::size_t, Stream*) { return 0; }
std::size_t write_stream(const void*, std::size_t, Stream*) { return 0; }
int seek_stream(Stream*, std::int32_t, SeekOrigin) { return -1; }
std::uint32_t tell_stream(Stream*) { return 0; }
int print_stream(Stream*, const char*, ...) { return -1; }
int close_stream(Stream*) { return -1; }
int stream_handle(Stream*) { return -1; }
bool stream_at_end(Stream*) { return true; }
int open_handle_read(const char*) { return -1; }
std::int32_t handle_length(int) { return -1; }
void close_handle(int) {}
int make_directory(const char*) { return -1; }
int change_directory(const char*) { return -1; }
int select_drive(int) { return -1; }
int current_drive() { return 3; }
int find_first(const char*, FindResult&) { return -1; }
int find_next(FindResult&) { return -1; }
DiskFree disk_free(int) { return {65535, 0, 0, 0}; }
int set_file_time(int, std::uint16_t, std::uint16_t) { return -1; }
void exit_process(int status) { std::exit(status); }
void set_exit_hook(ExitHook) {}
void close_all_streams() {}
}
