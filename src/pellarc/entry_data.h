// One entry's data as the installer would produce it: stored bytes copied
// or compressed bytes decoded, every byte through the checksum, handed to
// a sink in blocks. What would make the installer fail, or what shows
// damage, comes back as problems of the entry: a bad chunk header, an
// unsupported or unknown method, a stored length that is not the size,
// compressed data that decodes past its size or leaves bytes unused, a
// checksum that differs. The archive's own damage (it ends early) is a
// ToolError naming the entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellarc/archive_source.h"

namespace pellarc {

class DataSink {
 public:
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;

 protected:
  ~DataSink() = default;
};

struct EntryCheck {
  std::uint16_t checksum = 0;  // over the bytes produced
  // Whether it matched the stored checksum; nullopt when it was not
  // compared (an empty file, or data that could not be read at all).
  std::optional<bool> checksum_ok;
  // Its data was copied or decoded (so far as the archive held it): false
  // when a damaged chunk header or a method the installer cannot read
  // kept it from the sink.
  bool data_read = false;
  std::uint64_t missing_bytes = 0;  // of its data, when the archive ends inside it
  std::vector<std::string> problems;
};

// Reads the current entry's data; `sink` may be null (test only).
EntryCheck read_entry_data(ArchiveReader& reader, DataSink* sink);

// Why a name field would place the file outside the destination (not one
// plain component), or nullopt.
std::optional<std::string> entry_name_problem(const EntryRecords& entry);

// The entry's path as UTF-8, subdirectories first: "DOCS/README.TXT".
std::string entry_path_text(const EntryRecords& entry);
// "entry 3 (DOCS/README.TXT)", for messages.
std::string entry_label(const EntryRecords& entry);

// "stored", "lzhuf", "method 1" ...
std::string method_name(std::uint16_t method);

}  // namespace pellarc
