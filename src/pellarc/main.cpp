// pellarc: parses the command line and runs one verb. Everything else
// lives in the verb files and the modules they use.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

#include "pellarc/diagnostics.h"
#include "pellarc/product_file.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"
#include "pellarc/volume_sizes.h"
#include "platform/termination_signals.h"

namespace {

// Ends the top-level help and every verb's help, so each --help closes with the same exit status
// summary.
constexpr const char* EXIT_STATUS_TEXT =
    "Exit status: 0 success; 1 failure (an unreadable or damaged archive, a bad entry,\n"
    "a refused input, a file that cannot be read or written, a pattern that picks nothing,\n"
    "warnings with test --strict, a file without an archive for scan); 2 wrong command line.";

// Every verb is created through here, so none lacks the exit-status footer.
CLI::App* add_verb(CLI::App& app, const char* name, const char* description) {
  CLI::App* verb = app.add_subcommand(name, description);
  verb->footer(EXIT_STATUS_TEXT);
  return verb;
}

// Appended to the ARCHIVE help of each verb that can also read from diskette images.
constexpr const char* ARCHIVE_ON_IMAGES_TEXT =
    "; with --image, its path on the images (GAME.PLC, A:\\SUB\\GAME.EXE, any case), or nothing (or A:) "
    "for the one archive the first image holds";

// ARCHIVE is positional and not marked required, because whether it may be left out depends on
// --image; that is checked after parsing.
void add_archive_argument(CLI::App* verb, std::string& archive) {
  verb->add_option("ARCHIVE", archive,
                   std::string("the archive: any file that holds it at byte 0 or behind an MZ or ELF program "
                               "image (a separate file, a self-extracting program), or the first of its volume "
                               "files") +
                       ARCHIVE_ON_IMAGES_TEXT);
}

constexpr const char* IMAGE_OPTION_TEXT =
    "read the archive and its volumes from diskette images (FAT12 or FAT16), not from host files; repeat it "
    "for each image of a set, in order";

// expected(1) with allow_extra_args(false) makes each --image take exactly one path, so a
// positional ARCHIVE after it is not swallowed. TakeAll keeps every repetition in the order given,
// and each path must name an existing host file.
void add_image_option(CLI::App* verb, std::vector<std::string>& images, const char* description = IMAGE_OPTION_TEXT) {
  verb->add_option("--image", images, description)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::ExistingFile);
}

// ARCHIVE may be left out only where --image gives the images to look on.
bool archive_missing(const CLI::App* verb, bool named, const std::vector<std::string>& images) {
  // Only the verb that was given counts, since a verb that was not parsed has empty options too.
  return verb->parsed() && !named && images.empty();
}

// Every message of the tool starts with "pellarc:", command-line errors
// included, and says where more help is.
std::string command_line_failure(const CLI::App* app, const CLI::Error& error) {
  // Puts the verb the user typed into the help hint, e.g. "see 'pellarc list --help'"; an error
  // before any verb was parsed points at the top-level help.
  const std::vector<const CLI::App*> verbs = app->get_subcommands({[](const CLI::App* verb) { return verb->parsed(); }});
  const std::string command = verbs.empty() ? "pellarc" : "pellarc " + verbs.front()->get_name();
  return "pellarc: " + std::string(error.what()) + " (see '" + command + " --help')\n";
}

// CLI11 answers a word that is no verb, or an option before the verb, with
// "A subcommand is required": name the word instead. Empty when the first
// word is a verb or a top-level option.
std::string unknown_first_word(const CLI::App& app, int argc, char** argv) {
  // With no word at all, the user gets this instead of CLI11's wording.
  if (argc < 2) return "a verb is required";
  const std::string_view first = argv[1];
  // The top-level flags are left to app.parse, which answers them itself.
  if (first == "-h" || first == "--help" || first == "--version") return {};
  std::string verbs;
  for (const CLI::App* verb : app.get_subcommands({})) {
    // Uses CLI11's own name test, so this check agrees with how the parser matches verbs; the
    // names are gathered only for the message.
    if (verb->check_name(std::string(first))) return {};
    verbs += (verbs.empty() ? "" : ", ") + verb->get_name();
  }
  // e.g. "pellarc --json list" gives "unknown option '--json'; a verb comes first: create, list,
  // info, test, extract, scan", the verbs in the order they were added.
  if (first.starts_with('-')) return "unknown option '" + std::string(first) + "'; a verb comes first: " + verbs;
  return "unknown verb '" + std::string(first) + "'; the verbs are " + verbs;
}

// Output that could not be written is a failure, not a success: a full
// disk or a closed pipe behind standard output is reported with its reason.
int checked_output(int status) {
  // Flushes the C++ stream and then stdio's own buffer, and checks the error state of both;
  // strerror gives the reason reported by the last failed call.
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  pellarc::report_problem(std::string("standard output cannot be written: ") + std::strerror(errno));
  return pellarc::EXIT_FAILURE_STATUS;
}

}  // namespace

// Builds the whole command line first, then vets the first word, parses, checks that ARCHIVE or
// FILE is given when there is no --image, and finally runs the one verb. Each exit path returns
// the success, failure or usage status.
int main(int argc, char** argv) {
  using namespace pellarc;
  // A signal that ends the run removes the file being extracted.
  pinstall::install_termination_handlers();
  CLI::App app{"pellarc: build, list, test, extract, describe and find PELLARC archives.", "pellarc"};
  app.set_version_flag("--version", std::string("pellarc ") + PELLARC_VERSION);
  // Exactly one verb per run: giving none or two is a parse error.
  app.require_subcommand(1);
  app.footer(EXIT_STATUS_TEXT);
  // Every parse error goes through command_line_failure, so it starts with "pellarc:" and names
  // where help is.
  app.failure_message(command_line_failure);

  CreateOptions create_options;
  CLI::App* create = add_verb(app, "create", "Build an archive from the files of INPUT_DIR.");
  // Required even with --images, where it gives only the 8.3 name of the archive on the first
  // image.
  create
      ->add_option("-o,--output", create_options.output,
                   "the archive, or the first volume file; later volumes replace its last "
                   "three characters by 002, 003, ...")
      ->required();
  create
      ->add_option("-p,--product", create_options.product_file,
                   "TOML file with the product description (product_name = \"...\", ...)")
      ->check(CLI::ExistingFile);
  create
      ->add_option("-m,--method", create_options.method,
                   "stored, lzhuf, or auto: compressed only when that is smaller (default)")
      ->check(CLI::IsMember({"stored", "lzhuf", "auto"}));
  // The Option pointer is kept so that --best can exclude it; giving both is a parse error.
  CLI::Option* fast = create->add_flag(
      "--fast", create_options.fast,
      "compress with the greedy parse: about a quarter less time than the default, and about 4% larger");
  create
      ->add_flag("--best", create_options.best,
                 "compress as small as pellarc can: every match in the window, finer prices; a few tenths "
                 "of a percent smaller than the default at most, and up to about half as much time again")
      ->excludes(fast);
  // The validator returns empty text for a size parse_volume_size accepts and the hint otherwise,
  // leaving the text as it was given.
  create
      ->add_option("-s,--volume-size", create_options.volume_size,
                   "cut volume files of at most SIZE bytes, or 360K (362496), 720K (730112), "
                   "1.2M (1213952), 1.44M (1457664)")
      ->check(CLI::Validator(
          [](std::string& size) {
            return parse_volume_size(size) ? std::string()
                                           : "give bytes (1 to 2147483647) or one of 360K, 720K, 1.2M, 1.44M";
          },
          "SIZE"));
  create->add_option("--images", create_options.images,
                     "write each volume onto a blank formatted diskette image of its own: PREFIX1.IMG, "
                     "PREFIX2.IMG, ... (--volume-size names the diskette: 360K, 720K, 1.2M or 1.44M); "
                     "the first holds the archive under the 8.3 name of -o, no other file is written");
  create->add_option("--sfx", create_options.sfx_stub,
                     "put the program STUB in front: an MZ .EXE, or the pinstall binary for a "
                     "host self-extracting NAME.run");
  // Any version other than 4 or 5 is refused while parsing.
  create
      ->add_option("--format-version", create_options.format_version,
                   "5 (default) or 4, which has no ProductNotes")
      ->check(CLI::Range(4, 5));
  // Each -x takes one pattern, so INPUT_DIR after it is not read as a second pattern; every
  // repetition is kept.
  create
      ->add_option("-x,--exclude", create_options.excludes,
                   "leave out files and directories whose path below INPUT_DIR matches PATTERN (DOS "
                   "wildcards, case ignored; repeatable). The archive and its volumes are never stored.")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  create
      ->add_option("INPUT_DIR", create_options.input_directory,
                   "the files to store, with up to two levels of subdirectories")
      ->required();

  ArchiveOptions list_options;
  CLI::App* list =
      add_verb(app, "list", "List the entries: size, packed size, method, date, time, checksum, path.");
  list->add_flag("-j,--json", list_options.json, "JSON for scripts");
  add_image_option(list, list_options.images);
  add_archive_argument(list, list_options.archive);

  ArchiveOptions info_options;
  CLI::App* info = add_verb(app, "info", "Show every field of the product description.");
  info->add_flag("-j,--json", info_options.json, "JSON for scripts");
  add_image_option(info, info_options.images);
  add_archive_argument(info, info_options.archive);

  TestOptions test_options;
  CLI::App* test = add_verb(app, "test",
                            "Decode every entry of each ARCHIVE and check its checksum; write nothing. "
                            "Each archive is named with its result: OK or FAILED.");
  test->add_flag("-v,--verbose", test_options.verbose, "one line per entry: OK or FAILED");
  test->add_flag("-q,--quiet", test_options.quiet, "no result lines; only problems, on standard error");
  test->add_flag("-j,--json", test_options.json,
                 "one JSON object per archive and line: format version, volumes, entries with sizes, method, "
                 "checksum result, warnings");
  test->add_flag("--strict", test_options.strict,
                 "warnings fail the test too: bytes or entries after the last entry, ProductInfo totals "
                 "that disagree with the entries");
  add_image_option(test, test_options.images);
  test->add_option("ARCHIVE", test_options.archives,
                   std::string("the archives to test, each as for the other verbs") + ARCHIVE_ON_IMAGES_TEXT);

  ExtractOptions extract_options;
  CLI::App* extract = add_verb(app, "extract", "Write every entry (or those the PATTERNs pick) below DIR with its date and time; damaged records are passed over to the next sound entry.");
  extract->add_option("-d,--directory", extract_options.directory, "where the files go (default: .)");
  extract->add_flag("-l,--lowercase", extract_options.lowercase, "lower-case file and directory names");
  extract
      ->add_option("-t,--timestamps", extract_options.timestamps,
                   "read the stored date and time as local (default) or utc time, or none: keep "
                   "the time of writing")
      ->check(CLI::IsMember({"local", "utc", "none"}));
  // Kept so that -n can exclude it: replacing and skipping existing files together is a parse
  // error.
  CLI::Option* overwrite =
      extract->add_flag("-f,--overwrite", extract_options.overwrite, "replace existing files");
  extract
      ->add_flag("-n,--no-overwrite", extract_options.no_overwrite,
                 "skip existing files (without either, an existing file is refused and the status is 1)")
      ->excludes(overwrite);
  extract->add_flag("-j,--junk-paths", extract_options.junk_paths,
                    "leave out the subdirectories: every file straight into DIR");
  extract->add_flag("-p,--stdout", extract_options.to_stdout,
                    "write the data of the picked entries to standard output, one after the other; no files");
  extract->add_flag("--keep-damaged", extract_options.keep_damaged,
                    "keep what a damaged entry's data gives under its name, with a warning (the status is "
                    "still 1), instead of leaving it out");
  add_image_option(extract, extract_options.images);
  add_archive_argument(extract, extract_options.archive);
  // Takes every word after ARCHIVE; when none is given, every entry is picked.
  extract->add_option("PATTERN", extract_options.patterns,
                      "extract only entries whose path matches: DOS wildcards * and ?, case ignored; "
                      "\\ or / between directories (*.DAT, SOUND\\*, READ?.TXT); a pattern without one "
                      "matches the name in any directory");

  ScanOptions scan_options;
  CLI::App* scan = add_verb(app, "scan",
                            "List every archive found at any offset of each FILE (a disk dump, glued files): "
                            "offset, format version, product name, entries, volumes.");
  scan->add_flag("-j,--json", scan_options.json, "one JSON object per archive found, one per line");
  add_image_option(scan, scan_options.images,
                   "search files on diskette images (FAT12 or FAT16), not host files; repeat it for each image "
                   "of a set, in order");
  // With --image and no FILE, every file of every image is searched, so FILE is checked only when
  // --image is absent.
  scan->add_option("FILE", scan_options.files,
                   "the files to search; with --image, their paths on the images (any case), or nothing for "
                   "every file of every image, subdirectories included");

  // Runs before parsing because CLI11's own message for these cases names no word; a bad first
  // word ends the run with the usage status.
  if (const std::string unknown = unknown_first_word(app, argc, argv); !unknown.empty()) {
    report_problem(unknown + " (see 'pellarc --help')");
    return EXIT_USAGE_STATUS;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints help or the version and returns 0 for them, so those end in success; every
    // real parse error is mapped to the usage status.
    const int status = app.exit(error);  // prints help, the version, or the error
    return status == 0 ? EXIT_SUCCESS_STATUS : EXIT_USAGE_STATUS;
  }

  // Only the verb that was parsed can be true here, since require_subcommand(1) lets exactly one
  // through.
  if (archive_missing(list, !list_options.archive.empty(), list_options.images) ||
      archive_missing(info, !info_options.archive.empty(), info_options.images) ||
      archive_missing(test, !test_options.archives.empty(), test_options.images) ||
      archive_missing(extract, !extract_options.archive.empty(), extract_options.images)) {
    // Picks the parsed verb for the hint; extract is left when list, info and test were not given.
    const CLI::App* verb = *list ? list : *info ? info : *test ? test : extract;
    report_problem("ARCHIVE is required (see 'pellarc " + verb->get_name() + " --help')");
    return EXIT_USAGE_STATUS;
  }
  // scan searches files rather than one archive, so its message names FILE.
  if (archive_missing(scan, !scan_options.files.empty(), scan_options.images)) {
    report_problem("FILE is required (see 'pellarc scan --help')");
    return EXIT_USAGE_STATUS;
  }

  // With exactly one verb parsed, the chain ends at extract, where -p chooses standard output over
  // files; every status passes through checked_output, so an unwritable standard output still
  // fails the run.
  try {
    if (*create) return checked_output(run_create(create_options));
    if (*list) return checked_output(run_list(list_options));
    if (*info) return checked_output(run_info(info_options));
    if (*test) return checked_output(run_test(test_options));
    if (*scan) return checked_output(run_scan(scan_options));
    if (extract_options.to_stdout) return checked_output(run_extract_to_stdout(extract_options));
    return checked_output(run_extract(extract_options));
  } catch (const std::exception& error) {
    report_problem(error.what());
    return EXIT_FAILURE_STATUS;
  }
}
