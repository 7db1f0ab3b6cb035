// The destination directory: made when new, reused after a question when
// empty or holding this product, replaced by an alternate name when taken
// by other files; then the announcement, the notes and the marker file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_fixtures.h"
#include "common/installer_state.h"
#include "destination/destination_directory.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "support/install_fixture.h"
#include "support/screen_text.h"
#include "support/test_support.h"

using namespace pinstall;
using test_support::centered;
using test_support::screen_line;

namespace {

namespace fs = std::filesystem;

// The dialogue area under a title band of seven rows, as a run has it:
// window row 6, where the destination's lines begin, is screen row 13.
constexpr int DIALOGUE_TOP = 8;
// Window row n is screen row DIALOGUE_TOP + n - 1, so window row 6 is 8 + 5 = 13; every question
// and announcement check reads this row or the ones just below it.
constexpr int FIRST_LINE_ROW = DIALOGUE_TOP + 5;
// prepare_destination returned instead of ending the run.
constexpr int RETURNED = -1000;

// Every screen just before a window is cleared: the questions are cleared
// once they are answered.
std::vector<std::map<int, std::string>> screens_before_clear;

// Set as the clear observer by start_case, so each window clear first copies rows 1 to SCREEN_ROWS
// of the screen into the global list; start_case empties that list for every case.
void remember_screen() {
  std::map<int, std::string> rows;
  for (int row = 1; row <= SCREEN_ROWS; ++row) rows[row] = screen_line(row);
  screens_before_clear.push_back(rows);
}

// Counts the saved screens whose first dialogue row opens with the question's wording. The count
// equals the number of questions asked only because each question is cleared once it is answered.
int questions_asked() {
  int count = 0;
  for (const auto& screen : screens_before_clear)
    if (screen.at(FIRST_LINE_ROW).find("A directory named") != std::string::npos) ++count;
  return count;
}

// Entries named E1.DAT, E2.DAT, ...; the classification looks at the first four.
std::vector<std::string> numbered_names(int count) {
  // For example, 5 gives E1.DAT to E5.DAT and 0 gives an empty list.
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("E" + std::to_string(i) + ".DAT");
  return names;
}

// Each TEST_F that loops over a table calls start_case for every row, so each case starts with a
// fresh run, its own empty drive C and a new five-entry blueprint. The archives directory lasts
// for the whole test, and each open_product writes PRODUCT.PLC in it again.
class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override { start_case(); }
  void TearDown() override {
    // The observer is a free function that fills a global list, so it is unset here to keep clears
    // from later tests out of that list.
    set_clear_observer(nullptr);
    test_support::start_fresh_run();  // closes the archive
  }

  // A fresh run with an empty drive C and an archive of five entries.
  void start_case() {
    // The fresh run comes first; drive C is then mapped again to a new scratch directory and the
    // saved screens are emptied, so that nothing from the previous case remains.
    test_support::start_fresh_run();
    drive = std::make_unique<test_support::ScratchDirectory>();
    ASSERT_TRUE(map_drive('C', drive->path().c_str()));
    screens_before_clear.clear();
    set_clear_observer(remember_screen);
    blueprint = archive_test::sample_spec({});
    use_entries(numbered_names(5));
  }

  // Each entry is stored with the same three bytes. Only the names count here, because
  // check_existing_directory compares them with the names on disk.
  void use_entries(const std::vector<std::string>& names) {
    blueprint.entries.clear();
    for (const std::string& name : names) blueprint.entries.push_back(archive_test::stored_entry(name, {1, 2, 3}));
  }

  // Opens the archive, standing at its first EntryHeader as a run does
  // when it prepares the destination, and lays out the dialogue area.
  void open_product(const std::string& destination) {
    // The archive is built from the blueprint at this point, so any change to the blueprint must
    // be made before open_product is called.
    pellarc::write_bytes(archives / "PRODUCT.PLC", pellarc::build_archive(blueprint));
    archive_test::open_archive(archives / "PRODUCT.PLC");
    // If copy_text returns false, the case stops here and never reaches prepare_destination.
    ASSERT_TRUE(copy_text(state.destination_path, destination.c_str())) << destination;
    // The window and cursor match what a run sets up, so the row constants above hold for what
    // prepare_destination writes.
    set_window(1, DIALOGUE_TOP, 80, 23);
    move_cursor(1, 6);
  }

  // The host place of a DOS path on drive C.
  fs::path on_drive_c(std::string dos_path) const {
    // Precondition: dos_path starts with a drive letter, a colon and a separator. For example,
    // "C:\GAMES\APP2" becomes "C:/GAMES/APP2", and substr(3) turns that into GAMES/APP2 under the
    // scratch drive.
    std::replace(dos_path.begin(), dos_path.end(), '\\', '/');
    return drive->path() / dos_path.substr(3);
  }

  // A directory on drive C holding these names; a name ending in '/' is a
  // subdirectory.
  void make_directory_with(const std::string& relative, const std::vector<std::string>& names) {
    fs::create_directories(drive->path() / relative);
    for (const std::string& name : names) {
      // A name ending in '/' becomes an empty subdirectory; any other name becomes a one-byte
      // file.
      if (!name.empty() && name.back() == '/')
        fs::create_directories(drive->path() / relative / name);
      else
        test_support::write_file(drive->path() / relative / name, {'x'});
    }
  }

  // The keys are scripted before the call. An ended process shows up as ProcessEnded carrying its
  // exit status, and a normal return is told apart by RETURNED.
  int prepare(const std::string& keys = "") {
    set_scripted_keys(keys);
    try {
      prepare_destination();
    } catch (const test_support::ProcessEnded& ended) {
      return ended.status;
    }
    return RETURNED;
  }

  // Every name below drive C, relative, with '/' as separator.
  std::set<std::string> everything_on_drive_c() const {
    // Lists directories as well as files, so a directory made or removed changes the set just as a
    // file does.
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(drive->path()))
      names.insert(fs::relative(item.path(), drive->path()).generic_string());
    return names;
  }

  // Held through a pointer so that start_case can put a new empty drive in place for each case.
  std::unique_ptr<test_support::ScratchDirectory> drive;
  test_support::ScratchDirectory archives;
  pellarc::ArchiveSpec blueprint;
};

TEST_F(DestinationTest, UsedWithoutAQuestion) {
  struct Case {
    const char* destination;
    const char* marker;  // on drive C
  };
  for (const Case& c : {Case{"C:\\", "RERUZI.SHL"}, Case{"C:\\GAMES\\APP", "GAMES/APP/RERUZI.SHL"}}) {
    SCOPED_TRACE(c.destination);
    start_case();
    make_directory_with("", {"OTHER.TXT"});
    make_directory_with("GAMES", {});
    blueprint.product.product_code_mode = 2;
    open_product(c.destination);
    std::set<std::string> expected = everything_on_drive_c();
    expected.insert(c.marker);
    // For a path other than the root, the newly made directory appears on the drive too.
    if (std::string(c.destination) != "C:\\") expected.insert("GAMES/APP");

    EXPECT_EQ(prepare(), RETURNED);
    EXPECT_EQ(questions_asked(), 0);
    EXPECT_STREQ(state.destination_path.data(), c.destination);
    // The row where a question would start stays empty, and the announcement goes on the row below
    // it.
    EXPECT_EQ(screen_line(FIRST_LINE_ROW), "");
    EXPECT_EQ(screen_line(FIRST_LINE_ROW + 1),
              centered(std::string("Installing Sample Product to ") + c.destination + "."));
    EXPECT_EQ(everything_on_drive_c(), expected);
    EXPECT_EQ(test_support::read_file(drive->path() / c.marker), test_support::bytes_of("SMP\r\n"));
  }
}

// The second table row holds three of the entries' names among four files. By the classification
// table that means this product, so the question takes its overwrite wording.
TEST_F(DestinationTest, QuestionAboutAnExistingDirectory) {
  struct Case {
    std::vector<std::string> files;
    const char* second_line;
    const char* third_line;
  };
  const Case cases[] = {
      {{}, "It does not contain any files.", "Do you want to install Sample Product into it?"},
      {{"E1.DAT", "E2.DAT", "E3.DAT", "OTHER.TXT"}, "It appears to contain a version of Sample Product.",
       "Do you want to overwrite it now with this version?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_line);
    start_case();
    make_directory_with("GAMES/APP", c.files);
    open_product("C:\\GAMES\\APP");
    EXPECT_EQ(prepare("Y"), RETURNED);
    ASSERT_EQ(questions_asked(), 1);
    const auto& question = screens_before_clear[0];
    EXPECT_EQ(question.at(FIRST_LINE_ROW), centered("A directory named C:\\GAMES\\APP already exists."));
    EXPECT_EQ(question.at(FIRST_LINE_ROW + 1), centered(c.second_line));
    EXPECT_EQ(question.at(FIRST_LINE_ROW + 2), centered(c.third_line));
    EXPECT_EQ(question.at(FIRST_LINE_ROW + 3), centered("If you say No, another directory name will be used."));
    EXPECT_EQ(question.at(FIRST_LINE_ROW + 4), centered("(Press Y for Yes, N for No, or ESC to abort.)"));
    // Y: the directory is used; the announcement starts again at window row 6.
    EXPECT_STREQ(state.destination_path.data(), "C:\\GAMES\\APP");
    EXPECT_EQ(screen_line(FIRST_LINE_ROW + 1), centered("Installing Sample Product to C:\\GAMES\\APP."));
    // Answering Y uses the directory itself, so no alternate with a digit is made.
    EXPECT_FALSE(fs::exists(on_drive_c("C:\\GAMES\\APP2")));
  }
}

// The return values pinned by the table are 1 for this product, 0 for other files and -1 for
// empty. Every count row fits "more than half of the counted names are entry names": 2 of 3 and 3
// of 5 give 1, while 1 of 2 and 2 of 4 give 0. A name that matches only E5.DAT counts for nothing.
// Subdirectories and names starting with a dot are not counted, so a directory holding only those
// is empty. An archive with no entries never gives 1 or -1.
TEST_F(DestinationTest, ClassificationOfAnExistingDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::vector<std::string> names_on_disk;
    int expected;
  };
  const std::vector<std::string> five = numbered_names(5);
  const Case cases[] = {
      {"1 of 1", five, {"E1.DAT"}, 1},
      {"2 of 2", five, {"E1.DAT", "E2.DAT"}, 1},
      {"2 of 3", five, {"E1.DAT", "E2.DAT", "X1"}, 1},
      {"3 of 4", five, {"E1.DAT", "E2.DAT", "E3.DAT", "X1"}, 1},
      {"3 of 5", five, {"E1.DAT", "E2.DAT", "E3.DAT", "X1", "X2"}, 1},
      {"1 of 2", five, {"E1.DAT", "X1"}, 0},
      {"2 of 4", five, {"E1.DAT", "E2.DAT", "X1", "X2"}, 0},
      {"2 of 5", five, {"E1.DAT", "E2.DAT", "X1", "X2", "X3"}, 0},
      {"only the fifth entry's name", five, {"E5.DAT"}, 0},
      {"no files", five, {}, -1},
      {"only subdirectories and hidden files", five, {"E1.DAT/", "SUB/", ".E2.DAT", ".hidden"}, -1},
      {"an archive with no entries, empty directory", {}, {}, 0},
      {"an archive with no entries, its names absent", {}, {"E1.DAT"}, 0},
      {"letter case is ignored", {"README.TXT"}, {"readme.txt"}, 1},
      {"code page 437 letters in either case", {"S\x90TUP.CFG"}, {"sétup.cfg"}, 1},
      {"a host name the code page cannot spell matches no entry", {"?.DAT"}, {"日.DAT"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    use_entries(c.entries);
    make_directory_with("TARGET", c.names_on_disk);
    open_product("C:\\TARGET");
    // Called directly while the archive stands at its first entry, which is where open_product
    // leaves it.
    EXPECT_EQ(check_existing_directory(state.destination_path.data()), c.expected);
  }
}

// The table pins down when an alternate is used. Answering N takes digit 2. An alternate holding
// other files is passed over for the next digit. An alternate that is empty or holds the product
// asks the question again. Other files in the named directory need no question. A last component
// of 8 characters has its final character replaced by the digit, while a shorter one gets the
// digit appended. In auto mode an empty or recognised directory is used without a question.
TEST_F(DestinationTest, AlternateNames) {
  struct Directory {
    std::string name;
    std::vector<std::string> files;
  };
  struct Case {
    const char* what;
    const char* destination;
    std::vector<Directory> existing;
    bool auto_mode;
    std::string keys;
    const char* chosen;
    int questions;
  };
  const std::vector<std::string> other{"OTHER.TXT"};
  const std::vector<std::string> product{"E1.DAT", "E2.DAT", "E3.DAT"};
  const Case cases[] = {
      {"empty, N", "C:\\GAMES\\APP", {{"GAMES/APP", {}}}, false, "N", "C:\\GAMES\\APP2", 1},
      {"this product, N", "C:\\GAMES\\APP", {{"GAMES/APP", product}}, false, "n", "C:\\GAMES\\APP2", 1},
      {"the alternate holds other files", "C:\\GAMES\\APP", {{"GAMES/APP", {}}, {"GAMES/APP2", other}}, false,
       "N", "C:\\GAMES\\APP3", 1},
      {"the alternate is empty too: asked again", "C:\\GAMES\\APP", {{"GAMES/APP", {}}, {"GAMES/APP2", {}}},
       false, "NY", "C:\\GAMES\\APP2", 2},
      {"other files: nobody is asked", "C:\\GAMES\\APP", {{"GAMES/APP", {"E1.DAT", "X1"}}}, false, "",
       "C:\\GAMES\\APP2", 0},
      {"8 characters: the last one is replaced", "C:\\ABCDEFGH",
       {{"ABCDEFGH", other}, {"ABCDEFG2", other}}, false, "", "C:\\ABCDEFG3", 0},
      {"7 characters: the digit is appended", "C:\\ABCDEFG", {{"ABCDEFG", other}}, false, "", "C:\\ABCDEFG2", 0},
      {"auto: empty is used", "C:\\GAMES\\APP", {{"GAMES/APP", {}}}, true, "", "C:\\GAMES\\APP", 0},
      {"auto: this product is used", "C:\\GAMES\\APP", {{"GAMES/APP", product}}, true, "", "C:\\GAMES\\APP", 0},
      {"auto: other files", "C:\\GAMES\\APP", {{"GAMES/APP", other}, {"GAMES/APP2", {}}}, true, "",
       "C:\\GAMES\\APP2", 0},
      // Cannot be made and cannot be searched: taken for an empty directory.
      {"auto: the parent is missing", "C:\\MISSING\\APP", {}, true, "", "C:\\MISSING\\APP", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    for (const Directory& directory : c.existing) make_directory_with(directory.name, directory.files);
    state.auto_mode = c.auto_mode ? 1 : 0;
    open_product(c.destination);
    EXPECT_EQ(prepare(c.keys), RETURNED);
    EXPECT_STREQ(state.destination_path.data(), c.chosen);
    EXPECT_EQ(questions_asked(), c.questions);
    // The missing-parent case makes no directory, so checking for one would fail.
    if (std::string(c.chosen) != "C:\\MISSING\\APP") {
      EXPECT_TRUE(fs::is_directory(on_drive_c(c.chosen)));
    }
    EXPECT_EQ(screen_line(FIRST_LINE_ROW + 1),
              centered(std::string("Installing Sample Product to ") + c.chosen + "."));
  }
}

// The named directory and every alternate from digit 2 to 9 hold other files. The run must end
// with error 6 at position 1 and leave the drive exactly as it found it.
TEST_F(DestinationTest, NoAlternateLeft) {
  struct Case {
    const char* destination;
    const char* directory_itself;  // on drive C
    const char* directory;         // the same without the digit
    const char* beginning;
  };
  for (const Case& c : {Case{"C:\\GAMES\\APP", "GAMES/APP", "GAMES/APP", "C:\\GAMES\\APP"},
                        Case{"C:\\ABCDEFGH", "ABCDEFGH", "ABCDEFG", "C:\\ABCDEFG"}}) {
    SCOPED_TRACE(c.destination);
    start_case();
    make_directory_with(c.directory_itself, {"OTHER.TXT"});
    // For ABCDEFGH, directory is ABCDEFG, so the alternates made are ABCDEFG2 to ABCDEFG9,
    // matching the replace-the-last-character rule.
    for (char digit = '2'; digit <= '9'; ++digit) make_directory_with(c.directory + std::string(1, digit), {"X"});
    open_product(c.destination);
    const std::set<std::string> before = everything_on_drive_c();
    EXPECT_TRUE(archive_test::ends_with_error(6, 1, [&] { prepare_destination(); }));
    EXPECT_TRUE(archive_test::screen_shows(
        centered(std::string("Look in the directories with names beginning with ") + c.beginning + ".")));
    EXPECT_EQ(questions_asked(), 0);
    EXPECT_EQ(everything_on_drive_c(), before);
  }
}

TEST_F(DestinationTest, EscapeAtTheQuestionAborts) {
  make_directory_with("GAMES/APP", {});
  open_product("C:\\GAMES\\APP");
  // 'x' is not Y, N or ESC, so it gets one beep and the question stays up. ESC then ends the
  // process with status 0.
  EXPECT_EQ(prepare("x\x1b"), 0);  // a key other than Y, N or ESC is refused first
  EXPECT_EQ(questions_asked(), 1);
  EXPECT_EQ(beep_count(), 1);
  EXPECT_EQ(screen_line(FIRST_LINE_ROW + 1), centered("Installation aborted by user."));
  EXPECT_FALSE(fs::exists(on_drive_c("C:\\GAMES\\APP2")));
}

// Window row 7 holds the announcement and row 8 is empty; notes start at row 9. Worked cursor
// rows: with 0 notes the cursor stays at 9; with 1 note it is written at 9, then an empty row 10,
// and the cursor is at 11; with 2 notes they take 9 and 10, then an empty row 11, and the cursor
// is at 12. A count of 3 still shows only two lines. The '%' characters come out exactly as
// written.
TEST_F(DestinationTest, NotesLines) {
  struct Case {
    std::uint8_t count;
    std::vector<std::string> rows;  // from the row after the announcement's empty row
    int cursor_window_row;
  };
  const Case cases[] = {
      {0, {"", ""}, 9},
      {1, {centered("Save 100% %s now."), ""}, 11},
      {2, {centered("Save 100% %s now."), centered("Second line.")}, 12},
      {3, {centered("Save 100% %s now."), centered("Second line.")}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.count));
    start_case();
    blueprint.product.notes_line_count = c.count;
    pellarc::put_text(blueprint.notes.note_line_1, "Save 100% %s now.");
    pellarc::put_text(blueprint.notes.note_line_2, "Second line.");
    open_product("C:\\APP");
    EXPECT_EQ(prepare(), RETURNED);
    EXPECT_EQ(screen_line(FIRST_LINE_ROW + 2), "");
    EXPECT_EQ(screen_line(FIRST_LINE_ROW + 3), c.rows[0]);
    EXPECT_EQ(screen_line(FIRST_LINE_ROW + 4), c.rows[1]);
    // The empty row after the notes is written only when there are notes.
    EXPECT_EQ(cursor_row(), c.cursor_window_row);
  }
}

// Only mode 2 writes RERUZI.SHL at the destination. It holds the code followed by CR LF, or just
// CR LF when the code is empty. An older, longer file is replaced entirely, with none of its bytes
// left behind.
TEST_F(DestinationTest, MarkerFile) {
  struct Case {
    std::uint8_t mode;
    const char* code;
    std::optional<std::string> before;
    std::optional<std::string> after;  // nothing: no marker file
  };
  const Case cases[] = {
      {0, "SP210", std::nullopt, std::nullopt},
      {1, "SP210", std::nullopt, std::nullopt},
      {3, "SP210", std::nullopt, std::nullopt},
      {2, "SP210", std::nullopt, "SP210\r\n"},
      {2, "", std::nullopt, "\r\n"},
      {2, "SP210", "AN OLDER AND LONGER CODE\r\n", "SP210\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.code);
    start_case();
    blueprint.product.product_code_mode = c.mode;
    pellarc::put_text(blueprint.notes.product_code, c.code);
    if (c.before) test_support::write_file(drive->path() / "RERUZI.SHL", test_support::bytes_of(*c.before));
    open_product("C:\\");
    EXPECT_EQ(prepare(), RETURNED);
    if (c.after) {
      EXPECT_EQ(test_support::read_file(drive->path() / "RERUZI.SHL"), test_support::bytes_of(*c.after));
    } else {
      EXPECT_FALSE(fs::exists(drive->path() / "RERUZI.SHL"));
    }
  }
}

TEST_F(DestinationTest, MarkerFileCannotBeCreated) {
  // A directory already holding the marker's name means the marker file cannot be created, and
  // that case ends with error 2 at position 21.
  make_directory_with("RERUZI.SHL/", {});
  blueprint.product.product_code_mode = 2;
  open_product("C:\\");
  EXPECT_TRUE(archive_test::ends_with_error(2, 21, [] { prepare_destination(); }));
}

// Paths near the 127 characters of destination_path: the search pattern
// (4 more), an appended digit (1 more) and the marker path (11 more) must
// fit, or the path is refused with the error the step already has.
TEST_F(DestinationTest, LongDestinationPathsNeverOverrun) {
  // auto_mode is set to 1, so no case asks a question. The limits being tested: destination plus a
  // 4-character search pattern up to 127, so 123 is reused and 124 is not; plus a digit up to 127;
  // plus the 11-character marker path up to 127, so 116 fits and 117 does not.
  enum Existing { NONE, EMPTY, OTHER_FILES };
  enum Chosen { SAME, DIGIT_APPENDED, LAST_REPLACED, ERROR_6_1, ERROR_2_21 };
  struct Case {
    const char* what;
    std::size_t length;
    std::size_t last_component;
    Existing existing;
    std::uint8_t code_mode;
    Chosen chosen;
  };
  const Case cases[] = {
      {"the pattern just fits: an empty directory is used", 123, 5, EMPTY, 0, SAME},
      {"the pattern does not fit: never reused, an alternate", 124, 5, EMPTY, 0, DIGIT_APPENDED},
      {"127 characters: no room for a digit", 127, 5, OTHER_FILES, 0, ERROR_6_1},
      {"127 characters, long component: the digit replaces", 127, 10, OTHER_FILES, 0, LAST_REPLACED},
      {"the marker path just fits", 116, 5, NONE, 2, SAME},
      {"the marker path does not fit", 117, 5, NONE, 2, ERROR_2_21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    // "C:\", components of up to 30 characters, the last of the given length.
    std::string relative;
    // middle counts the characters between "C:\" and the last component, separators included. For
    // length 123 with a last component of 5, middle is 115, which the loop splits into components
    // of 30, 30, 30 and 21, each followed by a separator.
    for (std::size_t middle = c.length - 3 - c.last_component; middle > 0;) {
      std::size_t component = std::min<std::size_t>(30, middle - 1);
      // If middle is 32, a 30-character component would leave 1, which is only a separator. The
      // component is cut to 29 instead, which leaves 2 for a final 1-character component.
      if (middle - component - 1 == 1) --component;  // leave no empty component
      relative += std::string(component, 'M') + '/';
      middle -= component + 1;
    }
    relative += std::string(c.last_component, 'L');
    fs::create_directories((drive->path() / relative).parent_path());
    if (c.existing == EMPTY) make_directory_with(relative, {});
    if (c.existing == OTHER_FILES) make_directory_with(relative, {"OTHER.TXT"});
    std::string destination = "C:\\" + relative;
    std::replace(destination.begin(), destination.end(), '/', '\\');
    ASSERT_EQ(destination.size(), c.length);

    blueprint.product.product_code_mode = c.code_mode;
    state.auto_mode = 1;
    open_product(destination.c_str());
    const int status = prepare();
    // Nothing behind destination_path was written over.
    EXPECT_EQ(state.target_drive, 'C');
    EXPECT_LE(text_length(state.destination_path), 127u);
    std::string expected = destination;
    switch (c.chosen) {
      case SAME:
        break;
      case DIGIT_APPENDED:
        expected += '2';
        break;
      case LAST_REPLACED:
        expected.back() = '2';
        break;
      case ERROR_6_1:
      case ERROR_2_21:
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(archive_test::screen_shows(c.chosen == ERROR_6_1 ? "error #6 at position 1"
                                                                      : "error #2 at position 21"));
        break;
    }
    // An error ends the run, so the chosen path and the marker file are not checked for these
    // cases.
    if (c.chosen == ERROR_6_1 || c.chosen == ERROR_2_21) continue;
    EXPECT_EQ(status, RETURNED);
    EXPECT_EQ(std::string(state.destination_path.data()), expected);
    if (c.code_mode == 2) {
      EXPECT_TRUE(fs::exists(drive->path() / relative / "RERUZI.SHL"));
    }
  }
}

// The question in a whole run: the archive is read on from its first entry
// after the existing directory was examined.
class DestinationInARun : public test_support::InstallFixture {};

// The existing STARPLT holds two of the product's file names and one other file. The run
// overwrites the two product files and leaves SAVED.GAM as it was.
TEST_F(DestinationInARun, EarlierInstallationIsOverwrittenOrOtherFilesAvoided) {
  const pellarc::ArchiveSpec blueprint = test_support::sample_product();
  const std::string archive = write_archive(blueprint);
  fs::create_directories(installed("STARPLT"));
  test_support::write_file(installed("STARPLT/readme.txt"), test_support::bytes_of("old"));
  test_support::write_file(installed("STARPLT/PILOT.EXE"), test_support::bytes_of("old"));
  test_support::write_file(installed("STARPLT/SAVED.GAM"), test_support::bytes_of("mine"));
  EXPECT_EQ(run({archive}, " cyY"), 1);
  EXPECT_EQ(test_support::read_file(installed("STARPLT/readme.txt")), blueprint.entries[0].data);
  EXPECT_EQ(test_support::read_file(installed("STARPLT/PILOT.EXE")), blueprint.entries[1].data);
  EXPECT_EQ(test_support::read_file(installed("STARPLT/SAVED.GAM")), test_support::bytes_of("mine"));

  // Unattended, a directory of somebody else's files is left alone.
  test_support::start_fresh_run();
  // The fresh run does not keep drive C mapped, so it is mapped again before the second run.
  map_drive('C', drive_c.path().c_str());
  fs::create_directories(installed("OTHER"));
  test_support::write_file(installed("OTHER/LETTER.DOC"), test_support::bytes_of("mine"));
  // In auto mode, a directory holding only another file sends the install to OTHER2. The marker
  // file is written there and not in OTHER.
  EXPECT_EQ(run({archive, "/AUTO", "C:\\OTHER"}), 1);
  EXPECT_EQ(test_support::read_file(installed("OTHER2/DATA/LEVELS.DAT")), blueprint.entries[2].data);
  EXPECT_EQ(test_support::read_file(installed("OTHER2/RERUZI.SHL")), test_support::bytes_of("SP210\r\n"));
  EXPECT_FALSE(fs::exists(installed("OTHER/RERUZI.SHL")));
}

// An installation is recognised by its own files, made before the user's:
// seven files saved into it later must not make the next installation go
// to an alternate directory, in whatever order the host lists them.
TEST_F(DestinationInARun, EarlierInstallationIsRecognisedAfterFilesWereAddedToIt) {
  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  // Emptying this subdirectory puts every entry, PILOT.OVL included, directly in STARPLT, so all
  // of them are among the names that get classified.
  blueprint.entries[2].subdirectory_1 = "";
  pellarc::EntrySpec overlay = blueprint.entries[0];
  overlay.name = "PILOT.OVL";
  blueprint.entries.push_back(overlay);
  const std::string archive = write_archive(blueprint);
  ASSERT_EQ(run({archive, "/AUTO"}), 1);
  ASSERT_EQ(std::string(state.destination_path.data()), "C:\\STARPLT");

  // Called before the saves are written, so that the seven saves come after the installed files in
  // the order the classification relies on.
  test_support::wait_for_later_births(installed("STARPLT"));
  for (int i = 1; i <= 7; ++i)
    test_support::write_file(installed("STARPLT/SAVE" + std::to_string(i) + ".GAM"), test_support::bytes_of("mine"));
  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  // Even with seven added saves, the second unattended run recognises the installation and makes
  // no STARPLT2.
  EXPECT_EQ(run({archive, "/AUTO"}), 1);
  EXPECT_EQ(std::string(state.destination_path.data()), "C:\\STARPLT");
  EXPECT_FALSE(fs::exists(installed("STARPLT2")));

  // Installed again, the product's files keep their places before the
  // saves, as files written again keep their slots on DOS.
  if (!test_support::has_user_attributes(installed("STARPLT")))
    GTEST_SKIP() << "the file system keeps no user extended attributes, so files written again list last";
  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  EXPECT_EQ(run({archive, "/AUTO"}), 1);
  EXPECT_EQ(std::string(state.destination_path.data()), "C:\\STARPLT");
  EXPECT_FALSE(fs::exists(installed("STARPLT2")));
}

}  // namespace
