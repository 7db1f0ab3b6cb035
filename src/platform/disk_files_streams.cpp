// Streams and handles: a fixed pool of unbuffered file descriptors.
//
// Callers move whole blocks (16 KiB copies, records), so a buffer would
// only copy every byte twice. Reads and writes loop until the count is
// done, the end of the file is met, or the host reports an error.
//
// Two things keep the host's work down when large files go through in
// 16 KiB blocks. Each stream knows its position, so telling it, and
// seeking to where it already stands (the volume reader does both for
// every block), cost no system call. And one stream at a time may gather
// its writes into larger host writes (gather_stream_writes): a file
// system handles one 256 KiB write far more cheaply than sixteen of
// 16 KiB. Gathered bytes are written when the buffer fills, by
// flush_stream, and at the latest by close_stream; a failure is reported
// by the call that writes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "platform/write_confinement.h"

namespace pinstall {

struct Stream {
  int descriptor = -1;
  bool met_end = false;       // a read met the end of the file
  bool write_failed = false;  // reported again by close_stream
  std::int64_t position = 0;  // where the next byte goes or comes from, gathered bytes counted
};

namespace {

constexpr std::size_t STREAM_POOL_SIZE = 8;
constexpr std::size_t PRINT_BUFFER_SIZE = 1024;  // longest line print_stream writes
constexpr std::size_t GATHER_SIZE = 256 * 1024;

Stream stream_pool[STREAM_POOL_SIZE];

std::uint8_t gather_buffer[GATHER_SIZE];
std::size_t gathered = 0;
Stream* gatherer = nullptr;  // the stream whose writes gather_buffer holds

bool is_open(const Stream* stream) { return stream != nullptr && stream->descriptor >= 0; }

// Writes until the count is done or the host fails; returns what was written.
std::size_t write_all(Stream* stream, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(stream->descriptor, bytes + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      stream->write_failed = true;
      break;
    }
  }
  return done;
}

// Writes what the stream has gathered; false when not all of it went out.
bool write_gathered(Stream* stream) {
  if (stream != gatherer || gathered == 0) return true;
  const std::size_t count = gathered;
  gathered = 0;
  return write_all(stream, gather_buffer, count) == count;
}

Stream* free_stream() {
  for (Stream& stream : stream_pool) {
    if (stream.descriptor < 0) return &stream;
  }
  return nullptr;
}

int open_retrying(const char* host_path, int flags) {
  int descriptor;
  do {
    descriptor = ::open(host_path, flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Opens a DOS or host path for reading; a directory is no file to read.
int open_for_reading(const char* path) {
  char host_path[HOST_PATH_SIZE];
  if (!resolve_path(path, host_path, sizeof host_path)) return -1;
  int descriptor = open_retrying(host_path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Creates or truncates, never through a final symbolic link, nor through
// a linked directory below the destination (write_confinement.h): an
// archive must not be able to write to wherever a link in the destination
// points.
int open_for_writing(const char* path) {
  char host_path[HOST_PATH_SIZE];
  if (!resolve_path(path, host_path, sizeof host_path)) return -1;
  const char* name = nullptr;
  const int parent = open_parent_directory(host_path, &name);
  if (parent < 0) return -1;
  int descriptor;
  do {
    descriptor = ::openat(parent, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  ::close(parent);
  return descriptor;
}

}  // namespace

// Modes "rb", "r", "wb", "w". Text mode translates nothing: writers of text
// put their own CR LF.
Stream* open_stream(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  bool reading = mode[0] == 'r';
  bool writing = mode[0] == 'w';
  if (!(reading || writing)) return nullptr;
  if (!(mode[1] == '\0' || (mode[1] == 'b' && mode[2] == '\0'))) return nullptr;
  Stream* stream = free_stream();
  if (stream == nullptr) return nullptr;
  int descriptor = reading ? open_for_reading(path) : open_for_writing(path);
  if (descriptor < 0) return nullptr;
  *stream = Stream{descriptor, false, false};
  return stream;
}

std::size_t read_stream(void* buffer, std::size_t count, Stream* stream) {
  if (!is_open(stream)) return 0;
  write_gathered(stream);
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(stream->descriptor, bytes + done, count - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      stream->met_end = true;
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  stream->position += static_cast<std::int64_t>(done);
  return done;
}

// A gathering stream reports a failed write of earlier gathered bytes here
// as a write of nothing.
std::size_t write_stream(const void* buffer, std::size_t count, Stream* stream) {
  if (!is_open(stream)) return 0;
  std::size_t done = 0;
  if (stream == gatherer && count < GATHER_SIZE) {
    if (gathered + count > GATHER_SIZE && !write_gathered(stream)) return 0;
    std::memcpy(gather_buffer + gathered, buffer, count);
    gathered += count;
    done = count;
  } else {
    if (!write_gathered(stream)) return 0;
    done = write_all(stream, buffer, count);
  }
  stream->position += static_cast<std::int64_t>(done);
  return done;
}

void gather_stream_writes(Stream* stream) {
  if (!is_open(stream) || (gatherer != nullptr && gathered > 0)) return;
  gatherer = stream;
}

int flush_stream(Stream* stream) {
  if (!is_open(stream)) return -1;
  return write_gathered(stream) && !stream->write_failed ? 0 : -1;
}

// Seeking to where the stream stands asks nothing of the host.
int seek_stream(Stream* stream, std::int32_t offset, SeekOrigin origin) {
  if (!is_open(stream)) return -1;
  if (!write_gathered(stream)) return -1;
  const bool already_there = origin == SeekOrigin::start && offset == stream->position;
  if (!already_there) {
    const int whence = origin == SeekOrigin::start ? SEEK_SET : SEEK_CUR;
    const off_t position = ::lseek(stream->descriptor, offset, whence);
    if (position < 0) return -1;
    stream->position = position;
  }
  stream->met_end = false;
  return 0;
}

std::uint32_t tell_stream(Stream* stream) {
  return is_open(stream) ? static_cast<std::uint32_t>(stream->position) : UINT32_MAX;
}

// The whole text is written or nothing: a line that does not fit the
// buffer fails (and the stream's close reports it) instead of being cut.
int print_stream(Stream* stream, const char* format, ...) {
  if (!is_open(stream)) return -1;
  char text[PRINT_BUFFER_SIZE];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
    stream->write_failed = true;
    return -1;
  }
  std::size_t count = static_cast<std::size_t>(length);
  return write_stream(text, count, stream) == count ? length : -1;
}

int close_stream(Stream* stream) {
  if (!is_open(stream)) return -1;
  const bool written = write_gathered(stream);
  if (stream == gatherer) gatherer = nullptr;
  bool failed = ::close(stream->descriptor) != 0 || stream->write_failed || !written;
  *stream = Stream{};
  return failed ? -1 : 0;
}

// Whoever uses the descriptor itself sees every byte written to it.
int stream_handle(Stream* stream) {
  if (!is_open(stream)) return -1;
  write_gathered(stream);
  return stream->descriptor;
}

bool stream_at_end(Stream* stream) { return is_open(stream) && stream->met_end; }

void close_all_streams() {
  for (Stream& stream : stream_pool) {
    if (stream.descriptor >= 0) close_stream(&stream);
  }
}

int open_handle_read(const char* path) { return path != nullptr ? open_for_reading(path) : -1; }

// A length that a signed 32-bit value cannot hold counts as unknown: no
// archive position can reach beyond it anyway.
std::int32_t handle_length(int handle) {
  struct stat info;
  if (handle < 0 || ::fstat(handle, &info) != 0 || info.st_size > INT32_MAX) return -1;
  return static_cast<std::int32_t>(info.st_size);
}

void close_handle(int handle) {
  if (handle >= 0) ::close(handle);
}

}  // namespace pinstall
