// The installer's only way into its archive: finds where the archive
// starts (behind a program image or at byte 0 of a file), validates and
// loads its header records, and reads the rest as one byte sequence across
// volume files, asking for the next diskette when a volume file is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pinstall {

// Sets volume_end and archive_start for state.archive_path; opens the file
// for a self-extracting program (".EXE", or a file with the ELF magic).
void locate_archive();
// The same for the running program's own file (the host's executable).
void locate_own_archive(const char* own_program_file);
void read_archive_header();
int check_archive_magic();
// Exactly size * count bytes (the product taken as 16 bits), across
// volumes, or the run ends.
void read_archive(void* buffer, std::uint16_t size, std::uint16_t count);
// The next `count` archive bytes lent in place (valid until the next read
// of the archive), when all of them lie in the current volume from the
// position on, after moving to the next volume as read_archive does. Else
// nothing is read and the span is empty: the caller reads the bytes with
// read_archive, which assembles them across the volume cut (or reports
// the volume file cut short).
std::span<const std::uint8_t> read_archive_in_place(std::uint16_t count);
void advance_volume();
std::uint32_t file_length_of(const char* path);
// The next packed byte; `remaining` counts the packed bytes of the entry
// not yet taken, including buffered ones.
std::uint8_t read_archive_byte(std::uint32_t remaining);
// The bytes read_archive_byte would hand out next without reading, and
// handing out `count` of them at once (the decoder takes its packed bytes
// in bulk this way; read_archive_byte refills when they are all taken).
std::span<const std::uint8_t> archive_bytes_buffered();
void take_archive_bytes(std::size_t count);
int archive_has_entry(const char* name);

// Load image lengths by the executable's own header.
std::uint32_t mz_image_length(const std::uint8_t* header_6_bytes);

// Test support: empties the byte reader's buffer.
void reset_archive_reader();

}  // namespace pinstall
