// Disk and file services in DOS terms, on a POSIX host.
//
// Paths that begin with a letter and a colon are DOS paths and go through
// the drive map (drive_map.h); any other path is a host path used as it
// stands. On a drive that holds diskette images the files are those of the
// inserted image, read-only: every write fails as on a write-protected
// diskette. Streams come from a small fixed pool of file descriptors:
// callers read and write whole blocks, so nothing is allocated per file.
// Only a file being copied goes through a static read-ahead, lent out in
// place (read_stream_in_place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pinstall {

struct Stream;  // one open file of the pool

enum class SeekOrigin { start, current };

// Modes "rb", "wb", "r", "w". Files opened for writing are created with
// the host's usual permissions and never through a final symbolic link.
// Only a regular file opens for reading, and the open never waits.
Stream* open_stream(const char* path, const char* mode);
// A file that takes its name only once it is sound (staged_file.h): a
// stream ("wb") on a new file beside `path`, which is not touched. Nothing
// when no file can be made there, or the name belongs to something that is
// not a regular file or to a file this process may not write.
Stream* open_staged_stream(const char* path);
// The staged file once more, to set its time through stream_handle.
Stream* reopen_staged_stream();
// The staged file takes its name, replacing the file that had it: 0, or
// -1 when it cannot (the staged file is then gone). A staged file never
// put in place goes at the process's exit (exit_process).
int put_staged_file_in_place();
std::size_t read_stream(void* buffer, std::size_t count, Stream* stream);
// Up to `count` bytes (at most 1 MiB) from the stream's position, lent in
// place from the one read-ahead buffer, which is filled with large reads
// at the position; the position moves past them as with read_stream. Short
// only at the end of the file (or when the host fails). The bytes stay
// valid until the next read_stream_in_place on any stream.
std::span<const std::uint8_t> read_stream_in_place(Stream* stream, std::size_t count);
std::size_t write_stream(const void* buffer, std::size_t count, Stream* stream);
int seek_stream(Stream* stream, std::int32_t offset, SeekOrigin origin);
std::uint32_t tell_stream(Stream* stream);
int print_stream(Stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Lets the stream gather its writes into larger host writes, when no other
// stream holds gathered bytes. They are written when the gathering buffer
// is full, by flush_stream and by close_stream; a write that fails then
// makes that call fail (write_stream returns 0). Bytes lent by
// read_stream_in_place are not copied but held where they lie, as long as
// each write continues the last; they are written at the latest before
// the read-ahead is filled again, and a failure then is reported by this
// stream's next write_stream or flush_stream.
void gather_stream_writes(Stream* stream);
int flush_stream(Stream* stream);  // 0, or -1 when a write failed
int close_stream(Stream* stream);  // 0 on success
int stream_handle(Stream* stream);
bool stream_at_end(Stream* stream);  // an earlier read met the end of the file

// Only regular files are opened for reading; opening never waits.
int open_handle_read(const char* path);  // -1 on failure
std::int32_t handle_length(int handle);  // -1 on failure
void close_handle(int handle);

int make_directory(const char* path);    // 0, or -1 (also when it exists)
int change_directory(const char* path);  // 0 or -1
int select_drive(int drive_number);      // A is 1; 0 or -1
int current_drive();                     // A is 1

// A search over the ordinary (not hidden, not directory) files that match
// the last component of `pattern` ("*.*" or a plain name), in the order
// the files were made.
struct FindResult {
  // The name in code page 437; a character that the code page lacks is
  // DOS_STAND_IN here, and such a name matches no DOS name.
  char name[256];
  bool has_dos_spelling;
};
inline constexpr char DOS_STAND_IN = '?';
int find_first(const char* pattern, FindResult& result);  // 0 while found
int find_next(FindResult& result);

struct DiskFree {
  std::uint16_t sectors_per_cluster;  // 65535: no such drive
  std::uint16_t available_clusters;
  std::uint16_t bytes_per_sector;
  std::uint16_t total_clusters;
};
DiskFree disk_free(int drive_number);  // A is 1

// Disk changes on a drive that holds a set of diskette images (a changer);
// on any other drive, and for host paths, they do nothing. Before the
// installer asks for the disk holding `path`, the changer inserts the first
// image of the set that holds it; after each key at that prompt, the next
// image in turn.
void insert_disk_holding(const char* path);
void insert_next_disk(const char* path);

// DOS packed time and date to the file's modification time, local time.
// Impossible fields leave the time alone; -1 then, else 0.
int set_file_time(int handle, std::uint16_t dos_time, std::uint16_t dos_date);

// Closes every open stream, removes a file still staged, lets the console
// restore the terminal, and ends the process. Tests install an exit hook
// that throws instead.
[[noreturn]] void exit_process(int status);
using ExitHook = void (*)(int status);  // must not return
void set_exit_hook(ExitHook hook);

// Test support: closes every stream of the pool.
void close_all_streams();

}  // namespace pinstall
