// Reading the names of a host directory without allocating.
//
// The directory is opened as a descriptor and its entries are read in
// blocks into the scan's own buffer, so a scan costs no heap memory (the
// C library's directory streams allocate). Each scan is one static object
// of its user; two users never share a buffer.
#pragma once

#include <cstddef>

namespace pinstall {

struct DirectoryScan {
  static constexpr std::size_t BUFFER_SIZE = 8192;
  int descriptor = -1;
  std::size_t filled = 0;  // bytes of `buffer` holding entries
  std::size_t offset = 0;  // the next entry in `buffer`
  bool failed = false;     // a read of the directory failed: the names seen are not all
  alignas(8) unsigned char buffer[BUFFER_SIZE];
};

// Closes an earlier scan of `scan`, then opens `host_directory`.
bool open_directory_scan(DirectoryScan& scan, const char* host_directory);
// Back to the first name, to read the directory again; false when the
// scan is not open or the host refuses.
bool rewind_directory_scan(DirectoryScan& scan);
// The next name in directory order, "." and ".." left out; nullptr at the
// end or on a read error (which sets `failed`). The name stays valid until
// the next call.
const char* next_directory_name(DirectoryScan& scan);
void close_directory_scan(DirectoryScan& scan);

}  // namespace pinstall
