// The verbs of the archive tool. main.cpp only parses the command line
// into these options and calls one verb; each verb returns the process's
// exit status (0 success, 1 failure) and reports its problems itself.
// A ToolError that leaves a verb is reported by main with status 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellarc {

inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_FAILURE_STATUS = 1;
inline constexpr int EXIT_USAGE_STATUS = 2;

struct CreateOptions {
  std::string output;
  std::string product_file;     // empty: defaults only
  std::string method = "auto";  // stored, lzhuf or auto
  bool fast = false;  // LZHUF: the greedy parse, the quickest
  bool best = false;  // LZHUF: the smallest packing, slower than the default
  std::string volume_size;      // empty: one file
  std::string sfx_stub;         // empty: a separate archive file
  std::string images;           // PREFIX: volumes onto PREFIX1.IMG, PREFIX2.IMG, ...
  std::uint16_t format_version = 5;
  std::string input_directory;
  std::vector<std::string> excludes;  // DOS wildcards: what is not stored
};

struct ArchiveOptions {
  std::string archive;
  std::vector<std::string> images;  // a set of diskette images holding the archive
  bool json = false;
};

struct TestOptions {
  std::vector<std::string> archives;
  std::vector<std::string> images;  // a set of diskette images holding the archives
  bool verbose = false;  // a line per entry
  bool quiet = false;    // problems only
  bool json = false;     // a JSON object per archive, one per line
  bool strict = false;   // warnings fail the test
};

struct ScanOptions {
  std::vector<std::string> files;   // on images: paths on the set; none: every file of it
  std::vector<std::string> images;  // a set of diskette images holding the files
  bool json = false;
};

struct ExtractOptions {
  std::string archive;
  std::vector<std::string> images;  // a set of diskette images holding the archive
  std::string directory = ".";
  bool lowercase = false;
  std::string timestamps = "local";  // local, utc or none
  bool overwrite = false;
  bool no_overwrite = false;  // existing files are skipped, not refused
  bool junk_paths = false;    // every file straight into `directory`
  bool to_stdout = false;     // the data to standard output, no files
  bool keep_damaged = false;  // a damaged entry's bytes kept under its name
  std::vector<std::string> patterns;  // DOS wildcards; none: every entry
};

int run_create(const CreateOptions& options);
int run_list(const ArchiveOptions& options);
int run_info(const ArchiveOptions& options);
int run_test(const TestOptions& options);
int run_extract(const ExtractOptions& options);
// extract -p: the picked entries' data, one after the other, on standard output.
int run_extract_to_stdout(const ExtractOptions& options);
int run_scan(const ScanOptions& options);

}  // namespace pellarc
