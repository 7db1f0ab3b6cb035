/*
 * Implements both TestReport forms. TextReport prints a line per finished archive, an entry line
 * when verbose, and an optional summary; quiet silences all but the entry lines. JsonReport
 * spreads one JSON object per archive over the calls. opened writes the head fields and opens the
 * entries array, entry appends an element, and finished closes the array, adds the tail fields and
 * ends the line. The calls must come as opened, entries, finished; finished alone writes a whole
 * object by itself.
 */
#include "pellarc/test_report.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "pellarc/diagnostics.h"

namespace pellarc {
namespace {

std::string json_text(const nlohmann::json& value) {
  // The replace handler writes invalid UTF-8 as replacement characters instead of making dump
  // throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class TextReport : public TestReport {
 public:
  TextReport(bool verbose, bool quiet, bool strict, bool summary_line)
      : verbose_(verbose), quiet_(quiet), strict_(strict), summary_line_(summary_line) {}

  void opened(const std::string&, const ArchiveReader&) override {}

  void entry(const std::string& archive, const EntryRecords& records, const EntryCheck& check) override {
    // Entry lines depend only on verbose, not on quiet. The first problem follows ": " and the
    // rest follow "; ".
    if (!verbose_) return;
    std::cout << archive << ": " << entry_label(records) << ": " << (check.problems.empty() ? "OK" : "FAILED");
    for (std::size_t i = 0; i < check.problems.size(); ++i) std::cout << (i == 0 ? ": " : "; ") << check.problems[i];
    std::cout << '\n';
  }

  void finished(const ArchiveOutcome& outcome) override {
    if (quiet_) return;
    // failed_test decides the verdict, so with strict an archive whose only trouble is warnings
    // prints FAILED.
    std::cout << outcome.archive << ": " << (outcome.failed_test(strict_) ? "FAILED" : "OK");
    // A later volume gets no counts, since its entries were tested with the archive it belongs to.
    if (!outcome.volume_of.empty()) {
      std::cout << ", a later volume of " << outcome.volume_of << ", tested with it\n";
      return;
    }
    // An error before the header records were read leaves nothing counted to show.
    if (!outcome.error.empty() && !outcome.opened) {
      std::cout << ", not a readable archive\n";
      return;
    }
    // With failures the header's total is given, as in "2 of 12 entries failed"; otherwise the
    // number actually tested.
    if (outcome.failed > 0)
      std::cout << ", " << outcome.failed << " of " << count_of(outcome.entry_count, "entry", "entries")
                << " failed";
    else
      std::cout << ", " << count_of(outcome.tested, "entry", "entries");
    if (!outcome.damage.empty()) std::cout << ", damaged";
    if (!outcome.error.empty()) std::cout << ", read no further";
    if (!outcome.warnings.empty()) std::cout << ", " << count_of(outcome.warnings.size(), "warning", "warnings");
    std::cout << '\n';
  }

  void summary(std::size_t archives, std::size_t failed_archives, std::size_t entries) override {
    if (!summary_line_ || quiet_) return;
    // The OK count is archives minus failed_archives; with 5 archives and 1 failed it prints 4 OK,
    // 1 failed.
    std::cout << count_of(archives, "archive", "archives") << ": " << archives - failed_archives << " OK, "
              << failed_archives << " failed; " << count_of(entries, "entry", "entries") << " tested\n";
  }

 private:
  bool verbose_, quiet_, strict_, summary_line_;
};

// One object per archive on one line; its entries are written as they are
// tested.
class JsonReport : public TestReport {
 public:
  explicit JsonReport(bool strict) : strict_(strict) {}

  void opened(const std::string& archive, const ArchiveReader& reader) override {
    const nlohmann::json head = {{"archive", archive},
                                 {"archive_start", reader.archive_start()},
                                 {"format_version", reader.header().format_version},
                                 {"entry_count", reader.header().entry_count},
                                 {"volume_count", reader.product().volume_count},
                                 {"volume_size", reader.product().volume_size}};
    std::string text = json_text(head);
    text.pop_back();  // the closing brace: more fields follow
    // The object stays open until finished. first_entry_ is reset so this archive's first element
    // gets no leading comma.
    std::cout << text << ",\"entries\":[";
    first_entry_ = true;
  }

  void entry(const std::string&, const EntryRecords& records, const EntryCheck& check) override {
    // checksum_ok becomes JSON null when the check holds no verdict on the checksum.
    const nlohmann::json entry = {
        {"number", records.number},
        {"path", entry_path_text(records)},
        {"size", records.header.unpacked_size},
        {"packed_size", records.header.packed_size},
        {"method", records.chunk.method},
        {"method_name", method_name(records.chunk.method)},
        {"checksum", records.info.checksum},
        {"computed_checksum", check.checksum},
        {"checksum_ok", check.checksum_ok ? nlohmann::json(*check.checksum_ok) : nlohmann::json(nullptr)},
        {"result", check.problems.empty() ? "ok" : "failed"},
        {"problems", check.problems}};
    std::cout << (first_entry_ ? "" : ",") << json_text(entry);
    first_entry_ = false;
  }

  void finished(const ArchiveOutcome& outcome) override {
    const nlohmann::json tail = {
        {"volumes", outcome.volumes_read},
        {"tested", outcome.tested},
        {"failed", outcome.failed},
        {"warnings", outcome.warnings},
        {"damage", outcome.damage},
        {"damage_not_listed", outcome.damage_not_listed},
        {"error", outcome.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(outcome.error)},
        {"volume_of", outcome.volume_of.empty() ? nlohmann::json(nullptr) : nlohmann::json(outcome.volume_of)},
        {"result", outcome.failed_test(strict_) ? "failed" : "ok"}};
    std::string text = json_text(tail);
    // When opened, the tail's '{' becomes a comma after ']' closes the entries array, so its
    // fields continue the head object. Otherwise the '{' is dropped and a new object with the
    // archive name is begun, so an unreadable archive still gets exactly one line.
    if (outcome.opened) {
      text.front() = ',';  // continues the object opened() began
      std::cout << ']' << text << '\n';
    } else {
      text.erase(0, 1);
      std::cout << "{\"archive\":" << json_text(outcome.archive) << "," << text << '\n';
    }
    // Flushing after each archive lets a reader act on each line as soon as its archive is done.
    std::cout.flush();
  }

  // JSON output ends without a summary object; scripts see only one object per archive.
  void summary(std::size_t, std::size_t, std::size_t) override {}

 private:
  bool strict_;
  bool first_entry_ = true;
};

}  // namespace

std::unique_ptr<TestReport> text_report(bool verbose, bool quiet, bool strict, bool summary_line) {
  return std::make_unique<TextReport>(verbose, quiet, strict, summary_line);
}

std::unique_ptr<TestReport> json_report(bool strict) { return std::make_unique<JsonReport>(strict); }

}  // namespace pellarc
