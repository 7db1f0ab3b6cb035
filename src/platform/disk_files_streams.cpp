// Streams and handles: a fixed pool of file descriptors, unbuffered but
// for the one read-ahead of a file being copied (below).
//
// Callers move whole blocks (16 KiB copies, records), so a buffer would
// only copy every byte twice. Reads and writes loop until the count is
// done, the end of the file is met, or the host reports an error.
//
// Three things keep the host's work down when large files go through in
// 16 KiB blocks. Each stream knows its position, so telling it, and
// seeking to where it already stands (the volume reader does both for
// every block), cost no system call. One stream at a time may gather its
// writes into larger host writes (gather_stream_writes): a file system
// handles one 256 KiB write far more cheaply than sixteen of 16 KiB.
// Gathered bytes are written when the buffer fills, by flush_stream, and
// at the latest by close_stream; a failure is reported by the call that
// writes them.
//
// And a file being copied need not pass through a 16 KiB buffer at all:
// read_stream_in_place lends out its bytes from one 1 MiB read-ahead,
// filled by large pread()s at the stream's position, and the gathering
// stream, given bytes that continue the ones it already holds there, only
// notes the longer range (the held range) and writes it with one large
// write(). Reads always go by the stream's own position (pread), so the
// read-ahead never moves the descriptor and plain reads, seeks and tells
// see the same logical position whichever way the bytes came. The held
// range is written before the read-ahead is refilled; a failure of that
// write is reported by the writer's next write_stream or flush_stream.
//
// A stream may also read a file inside a diskette image
// (disk_files_images.h): it has no descriptor then, and its reads at a
// position go to the image's volume, which reads runs of consecutive
// clusters with one host read, so the read-ahead fills from an image as it
// does from a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "platform/disk_files_images.h"
#include "platform/name_index.h"
#include "platform/staged_file.h"
#include "platform/write_confinement.h"

namespace pinstall {

struct Stream {
  int descriptor = -1;
  bool met_end = false;          // a read met the end of the file
  bool write_failed = false;     // reported again by close_stream
  bool failure_pending = false;  // a write of held bytes failed outside this stream's calls
  std::int64_t position = 0;     // where the next byte goes or comes from, gathered bytes counted
  bool on_image = false;         // reads `image`; no descriptor
  ImageFile image{};
};

namespace {

constexpr std::size_t STREAM_POOL_SIZE = 8;
constexpr std::size_t PRINT_BUFFER_SIZE = 1024;  // longest line print_stream writes
constexpr std::size_t GATHER_SIZE = 256 * 1024;
constexpr std::size_t READ_AHEAD_SIZE = 1024 * 1024;
// Both buffers start on a page: the kernel copies into and out of them
// measurably faster (several percent of a stored installation) than at an
// address that only the compiler's layout happens to decide.
constexpr std::size_t PAGE_ALIGNMENT = 4096;

Stream stream_pool[STREAM_POOL_SIZE];

alignas(PAGE_ALIGNMENT) std::uint8_t gather_buffer[GATHER_SIZE];
std::size_t gathered = 0;
Stream* gatherer = nullptr;  // the stream whose writes gather_buffer or the held range hold

// Bytes start .. start + length of the reader's file, as one pread() found
// them; ends_file when that read met the end of the file.
alignas(PAGE_ALIGNMENT) std::uint8_t read_ahead_buffer[READ_AHEAD_SIZE];
struct ReadAhead {
  Stream* reader = nullptr;
  std::int64_t start = 0;
  std::size_t length = 0;
  bool ends_file = false;
};
ReadAhead read_ahead;

// The gatherer's bytes that still lie in read_ahead_buffer, not yet
// written: indexes held_begin .. held_end. Empty while gather_buffer holds
// bytes, so that the two never need ordering.
std::size_t held_begin = 0;
std::size_t held_end = 0;

bool is_open(const Stream* stream) { return stream != nullptr && (stream->descriptor >= 0 || stream->on_image); }

bool holds_bytes() { return gathered > 0 || held_end > held_begin; }

// Whether `count` bytes at `bytes` all lie in the read-ahead buffer, and
// where they start in it.
bool lies_in_read_ahead(const void* bytes, std::size_t count, std::size_t& index) {
  const auto address = reinterpret_cast<std::uintptr_t>(bytes);
  const auto first = reinterpret_cast<std::uintptr_t>(read_ahead_buffer);
  if (address < first || address - first > READ_AHEAD_SIZE || count > READ_AHEAD_SIZE - (address - first))
    return false;
  index = address - first;
  return true;
}

// Reads at `offset` without moving the descriptor; `met_end` tells whether
// the read stopped at the end of the file (rather than at an error).
std::size_t read_at(Stream* stream, std::int64_t offset, std::uint8_t* bytes, std::size_t count,
                    bool& met_end) {
  if (stream->on_image) return read_image_file(stream->image, offset, bytes, count, met_end);
  std::size_t done = 0;
  met_end = false;
  while (done < count) {
    ssize_t got = ::pread(stream->descriptor, bytes + done, count - done,
                          static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      met_end = true;
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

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

// Writes what the stream has gathered or holds; false when not all of it
// went out.
bool write_gathered(Stream* stream) {
  if (stream != gatherer || !holds_bytes()) return true;
  const std::uint8_t* bytes = gather_buffer;
  std::size_t count = gathered;
  if (held_end > held_begin) {
    bytes = read_ahead_buffer + held_begin;
    count = held_end - held_begin;
  }
  gathered = 0;
  held_begin = held_end = 0;
  return write_all(stream, bytes, count) == count;
}

// The held range leaves the read-ahead buffer before the buffer is filled
// again. This happens in a call on the reading stream, so a failure waits
// for the writer's next write_stream or flush_stream.
void write_held_range() {
  if (gatherer != nullptr && held_end > held_begin && !write_gathered(gatherer)) gatherer->failure_pending = true;
}

// Fills the read-ahead with the stream's bytes from its position on.
void refill_read_ahead(Stream* stream) {
  write_held_range();
  read_ahead.reader = stream;
  read_ahead.start = stream->position;
  read_ahead.length = read_at(stream, stream->position, read_ahead_buffer, READ_AHEAD_SIZE, read_ahead.ends_file);
}

// Whether the read-ahead has the `count` bytes at the stream's position,
// or all that the file had there when it was filled.
bool read_ahead_serves(const Stream* stream, std::size_t count) {
  if (read_ahead.reader != stream || stream->position < read_ahead.start) return false;
  const std::int64_t end = read_ahead.start + static_cast<std::int64_t>(read_ahead.length);
  return stream->position + static_cast<std::int64_t>(count) <= end ||
         (read_ahead.ends_file && stream->position <= end);
}

// The bytes the read-ahead has at the stream's position, at most `count`.
std::span<const std::uint8_t> read_ahead_at_position(const Stream* stream, std::size_t count) {
  if (read_ahead.reader != stream || stream->position < read_ahead.start) return {};
  const auto index = static_cast<std::uint64_t>(stream->position - read_ahead.start);
  if (index >= read_ahead.length) return {};
  const std::size_t available = read_ahead.length - static_cast<std::size_t>(index);
  return {read_ahead_buffer + index, count < available ? count : available};
}

Stream* free_stream() {
  for (Stream& stream : stream_pool) {
    if (!is_open(&stream)) return &stream;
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

// Opens a DOS or host path for reading (a host path's name found without
// regard to case when it is not there as given). Only a regular file is a file to
// read: the open does not wait (a FIFO without a writer would block it for
// ever), and a directory, FIFO or device that it opened is closed again.
int open_for_reading(const char* path) {
  char host_path[HOST_PATH_SIZE];
  if (!resolve_path_to_read(path, host_path, sizeof host_path)) return -1;
  int descriptor = open_retrying(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(descriptor, F_SETFL, 0) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Creates or truncates, never through a final symbolic link, nor through
// a linked directory below the destination (write_confinement.h): an
// archive must not be able to write to wherever a link in the destination
// points. The name goes into the name index (it may be new), so that later
// lookups in a directory already read find it.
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
  if (descriptor >= 0) note_created_name(host_path);
  return descriptor;
}

// Whether the installer may put a new file where `name` stands in
// `parent`: nothing is there, or a regular file this process may write, as
// writing it in place would need (a read-only file of the same name stops
// an installation). A directory, a link, a FIFO or a device node is no
// file to replace.
bool may_replace(int parent, const char* name) {
  struct stat info;
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) && ::faccessat(parent, name, W_OK, AT_EACCESS) == 0;
}

// The staged file's host path, for the file's name once it is in place.
char staged_host_path[HOST_PATH_SIZE] = {};

}  // namespace

// The staged file is reached, like any file written, through no linked
// directory below the destination (write_confinement.h).
Stream* open_staged_stream(const char* path) {
  Stream* stream = free_stream();
  if (path == nullptr || stream == nullptr || !resolve_path(path, staged_host_path, sizeof staged_host_path))
    return nullptr;
  const char* name = nullptr;
  const int parent = open_parent_directory(staged_host_path, &name);
  if (parent < 0) return nullptr;
  int descriptor = -1;
  if (may_replace(parent, name) && stage_file(parent, name) >= 0)
    descriptor = ::fcntl(staged_file_descriptor(), F_DUPFD_CLOEXEC, 0);
  ::close(parent);
  if (descriptor < 0) return nullptr;
  *stream = Stream{descriptor, false, false, false, 0};
  return stream;
}

Stream* reopen_staged_stream() {
  Stream* stream = free_stream();
  if (stream == nullptr || staged_file_descriptor() < 0) return nullptr;
  const int descriptor = ::fcntl(staged_file_descriptor(), F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return nullptr;
  *stream = Stream{descriptor, false, false, false, 0};
  return stream;
}

int put_staged_file_in_place() {
  if (!commit_staged_file()) return -1;
  note_created_name(staged_host_path);
  return 0;
}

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
  if (reading && is_on_image_drive(path)) {
    *stream = Stream{};
    stream->on_image = open_image_file(path, stream->image);
    return stream->on_image ? stream : nullptr;
  }
  // An image drive resolves to no host path: writing there fails.
  int descriptor = reading ? open_for_reading(path) : open_for_writing(path);
  if (descriptor < 0) return nullptr;
  *stream = Stream{descriptor, false, false, false, 0};
  return stream;
}

// What the read-ahead already has at the position is copied from it; the
// rest comes from the file.
std::size_t read_stream(void* buffer, std::size_t count, Stream* stream) {
  if (!is_open(stream)) return 0;
  write_gathered(stream);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const std::span<const std::uint8_t> ahead = read_ahead_at_position(stream, count);
  if (!ahead.empty()) std::memcpy(bytes, ahead.data(), ahead.size());
  std::size_t done = ahead.size();
  if (done < count) {
    bool met_end = false;
    done += read_at(stream, stream->position + static_cast<std::int64_t>(done), bytes + done, count - done, met_end);
    if (met_end) stream->met_end = true;
  }
  stream->position += static_cast<std::int64_t>(done);
  return done;
}

std::span<const std::uint8_t> read_stream_in_place(Stream* stream, std::size_t count) {
  if (!is_open(stream)) return {};
  if (count > READ_AHEAD_SIZE) count = READ_AHEAD_SIZE;
  if (!read_ahead_serves(stream, count)) refill_read_ahead(stream);
  const std::span<const std::uint8_t> bytes = read_ahead_at_position(stream, count);
  if (bytes.size() < count && read_ahead.ends_file) stream->met_end = true;
  stream->position += static_cast<std::int64_t>(bytes.size());
  return bytes;
}

// A gathering stream reports a failed write of earlier gathered or held
// bytes here as a write of nothing.
std::size_t write_stream(const void* buffer, std::size_t count, Stream* stream) {
  if (!is_open(stream) || stream->on_image) return 0;
  if (stream->failure_pending) {
    stream->failure_pending = false;
    return 0;
  }
  std::size_t done = 0;
  std::size_t index = 0;
  if (stream == gatherer && lies_in_read_ahead(buffer, count, index)) {
    // Bytes that continue the held range only lengthen it.
    const bool continues = held_end > held_begin && index == held_end;
    if (!continues) {
      if (!write_gathered(stream)) return 0;
      held_begin = index;
    }
    held_end = index + count;
    if (held_end == READ_AHEAD_SIZE && !write_gathered(stream)) return 0;
    done = count;
  } else if (stream == gatherer && count < GATHER_SIZE) {
    if ((held_end > held_begin || gathered + count > GATHER_SIZE) && !write_gathered(stream)) return 0;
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
  if (!is_open(stream) || (gatherer != nullptr && holds_bytes())) return;
  gatherer = stream;
}

int flush_stream(Stream* stream) {
  if (!is_open(stream)) return -1;
  stream->failure_pending = false;  // write_failed reports it
  return write_gathered(stream) && !stream->write_failed ? 0 : -1;
}

// Seeking to where the stream stands asks nothing of the host. The
// descriptor's own offset may lag behind a reading stream's position (reads
// go by pread), so the target is always given from the start.
int seek_stream(Stream* stream, std::int32_t offset, SeekOrigin origin) {
  if (!is_open(stream)) return -1;
  if (!write_gathered(stream)) return -1;
  const std::int64_t target = origin == SeekOrigin::start ? offset : stream->position + offset;
  if (target != stream->position && stream->on_image) {
    if (target < 0) return -1;
    stream->position = target;  // reads go by the position alone
  } else if (target != stream->position) {
    if (target < 0) return -1;
    const off_t position = ::lseek(stream->descriptor, static_cast<off_t>(target), SEEK_SET);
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
  if (stream == read_ahead.reader) read_ahead = ReadAhead{};
  bool failed = (!stream->on_image && ::close(stream->descriptor) != 0) || stream->write_failed || !written;
  *stream = Stream{};
  return failed ? -1 : 0;
}

// Whoever uses the descriptor itself sees every byte written to it.
int stream_handle(Stream* stream) {
  if (!is_open(stream) || stream->on_image) return -1;
  write_gathered(stream);
  return stream->descriptor;
}

bool stream_at_end(Stream* stream) { return is_open(stream) && stream->met_end; }

void close_all_streams() {
  for (Stream& stream : stream_pool) {
    if (is_open(&stream)) close_stream(&stream);
  }
}

int open_handle_read(const char* path) {
  if (path == nullptr) return -1;
  return is_on_image_drive(path) ? open_image_handle(path) : open_for_reading(path);
}

// A length that a signed 32-bit value cannot hold counts as unknown: no
// archive position can reach beyond it anyway.
std::int32_t handle_length(int handle) {
  if (is_image_handle(handle)) return image_handle_length(handle);
  struct stat info;
  if (handle < 0 || ::fstat(handle, &info) != 0 || info.st_size > INT32_MAX) return -1;
  return static_cast<std::int32_t>(info.st_size);
}

void close_handle(int handle) {
  if (is_image_handle(handle)) {
    close_image_handle(handle);
  } else if (handle >= 0) {
    ::close(handle);
  }
}

}  // namespace pinstall
