// Matching DOS names against a host directory without regard to case, as
// resolve_path does it with the name index: the same answers whether the
// directory has been read into the index or not, whether the index had
// room for it or not, and after the process or others changed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "disk_files_fixture.h"
#include "platform/directory_scan.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "platform/host_names.h"
#include "platform/name_index.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace pinstall;

namespace {

using Case = std::pair<const char*, const char*>;  // DOS path, resolved below the root

class NameMatchingTest : public ScratchDriveC {
 protected:
  // Each case twice: the first lookup in a directory reads it into the
  // index, the second asks the index alone. With room for 4 names the
  // directory does not fit and is read for every lookup.
  void expect_resolved_with_and_without_index(std::span<const Case> cases) {
    for (const std::size_t capacity : {std::size_t{1} << 20, std::size_t{4}}) {
      reset_name_index();
      limit_name_index(capacity);
      for (int round = 1; round <= 2; ++round) {
        for (const auto& [path, expected] : cases)
          EXPECT_EQ(resolved(path), expected) << path << ", round " << round << ", room for " << capacity;
      }
    }
  }

  void make_files(const std::string& directory, std::initializer_list<const char*> names) {
    fs::create_directories(scratch / directory);
    for (const char* name : names) test_support::write_file(scratch / directory / name, {});
  }

  // The first name of the directory equal to `name` ignoring case, in the
  // order the host lists them, as "/DIRECTORY/NAME"; the name as given
  // when there is none.
  std::string first_listed(const std::string& directory, const std::string& name) const {
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch / directory)) {
      const std::string listed = entry.path().filename().string();
      if (equal_host_names_ignoring_case(listed.c_str(), name.c_str())) return "/" + directory + "/" + listed;
    }
    return "/" + directory + "/" + name;
  }

  void create_file(const char* path) {
    Stream* stream = open_stream(path, "wb");
    ASSERT_NE(stream, nullptr) << path;
    EXPECT_EQ(close_stream(stream), 0);
  }
};

TEST_F(NameMatchingTest, SameAnswersFromTheIndexAsFromReadingTheDirectory) {
  make_files("M", {"README.TXT", "ReadMe.txt", "Setup.Exe", "lower.dat", "UPPER.DAT", "123"});
  make_files("M/Sub", {"Inner.Txt"});
  const Case cases[] = {
      {"C:\\M\\NOT.HERE", "/M/NOT.HERE"},
      // An exact spelling wins over its other cases.
      {"C:\\M\\README.TXT", "/M/README.TXT"},
      {"C:\\M\\ReadMe.txt", "/M/ReadMe.txt"},
      {"C:\\M\\SETUP.EXE", "/M/Setup.Exe"},
      {"C:\\M\\setup.exe", "/M/Setup.Exe"},
      {"C:\\M\\LOWER.DAT", "/M/lower.dat"},
      {"C:\\M\\Lower.Dat", "/M/lower.dat"},
      {"C:\\M\\upper.dat", "/M/UPPER.DAT"},
      {"C:\\M\\123", "/M/123"},
      {"C:\\m\\sub\\INNER.TXT", "/M/Sub/Inner.Txt"},
      {"C:\\M\\SUB\\inner.txt\\MORE", "/M/Sub/Inner.Txt/MORE"},
      {"C:\\M\\new.txt", "/M/new.txt"},
      {"C:\\M\\SETUP.EX", "/M/SETUP.EX"},
  };
  expect_resolved_with_and_without_index(cases);
}

// DOS names with bytes above 127 are their code page 437 characters on the
// host, and find an existing name in either case of such a letter; a host
// name that code page 437 cannot spell is never taken for a DOS name.
TEST_F(NameMatchingTest, CodePage437NamesMatchInEitherCase) {
  make_files("Ü", {"sétup.cfg", "ÉTÉ.DAT", "Ñandú", "SĒTUP.CFG", "σ.TXT", "S\x82RAW.CFG"});
  const Case cases[] = {
      {"C:\\\x9A\\S\x90TUP.CFG", "/Ü/sétup.cfg"},
      {"C:\\\x81\\s\x82tup.cfg", "/Ü/sétup.cfg"},
      {"C:\\\x81\\\x82T\x82.dat", "/Ü/ÉTÉ.DAT"},
      {"C:\\\x81\\\xA5\x41ND\xA3", "/Ü/Ñandú"},
      {"C:\\\x81\\\xA4\x61nd\xA3", "/Ü/Ñandú"},
      {"C:\\\x81\\\xE5.TXT", "/Ü/σ.TXT"},  // σ is itself
      {"C:\\\x81\\\xE4.TXT", "/Ü/Σ.TXT"},  // and Σ another name, as on DOS
      {"C:\\\x81\\SETUP.CFG", "/Ü/SETUP.CFG"},
      {"C:\\\x81\\S\x82RAW.CFG", "/Ü/SéRAW.CFG"},
      {"C:\\\x81\\NEW\xB0.TXT", "/Ü/NEW░.TXT"},
  };
  expect_resolved_with_and_without_index(cases);
  create_file("C:\\\x81\\NEW\xB0.TXT");
  EXPECT_TRUE(fs::exists(scratch / "Ü" / "NEW░.TXT"));
  EXPECT_EQ(resolved("C:\\\x81\\new\xB0.txt"), "/Ü/NEW░.TXT");
}

// Several names that differ only in case: the first the host lists wins,
// both when the directory is read and when the index knows the key has
// more than one spelling.
TEST_F(NameMatchingTest, AmongCaseVariantsTheFirstListedWins) {
  make_files("Twins", {"Twin.txt", "TWIN.TXT", "twin.txt", "tWIN.Txt"});
  make_files("Pair", {"pair.txt", "PAIR.TXT"});
  const std::pair<std::string, std::string> lookups[] = {
      {"Twins", "TwIn.TxT"}, {"Twins", "twin.TXT"}, {"Pair", "Pair.Txt"}, {"Pair", "pAIR.TXT"}};
  for (int round = 1; round <= 2; ++round) {
    for (const auto& [directory, name] : lookups) {
      const std::string path = "C:\\" + directory + "\\" + name;
      EXPECT_EQ(resolved(path.c_str()), first_listed(directory, name)) << path << ", round " << round;
    }
  }
}

// Names the installer makes after a directory was read are found in the
// spelling they were made with, whether made through a DOS path or a host
// path, as a file or a directory.
TEST_F(NameMatchingTest, NamesMadeAfterTheDirectoryWasReadAreFound) {
  make_files("M", {"lower.dat"});
  ASSERT_EQ(resolved("C:\\M\\NOT.HERE"), "/M/NOT.HERE");  // reads M

  create_file("C:\\M\\New.Txt");
  ASSERT_EQ(make_directory("C:\\M\\Made"), 0);
  create_file("C:\\M\\MADE\\Deep.Txt");
  create_file(host("M/hostmade.txt").c_str());
  create_file(host("M/LOWER.DAT").c_str());  // a second spelling of lower.dat
  // A file put in place under its name once complete, as entries are.
  Stream* staged = open_staged_stream("C:\\M\\Staged.Txt");
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(close_stream(staged), 0);
  ASSERT_EQ(put_staged_file_in_place(), 0);

  const Case cases[] = {
      {"C:\\M\\NEW.TXT", "/M/New.Txt"},
      {"C:\\M\\STAGED.TXT", "/M/Staged.Txt"},
      {"C:\\M\\made", "/M/Made"},
      {"C:\\M\\MADE\\DEEP.TXT", "/M/Made/Deep.Txt"},
      {"C:\\M\\HOSTMADE.TXT", "/M/hostmade.txt"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(resolved(path), expected) << path;
  EXPECT_EQ(resolved("C:\\M\\Lower.Dat"), first_listed("M", "Lower.Dat"));
}

// A spelling the index remembers is only used once the host confirms it:
// names renamed or removed behind it are looked for again.
TEST_F(NameMatchingTest, SpellingsGoneBehindTheIndexAreNotUsed) {
  make_files("M", {"GONE.TXT", "going.txt", "Kept.Txt"});
  ASSERT_EQ(resolved("C:\\M\\NOT.HERE"), "/M/NOT.HERE");  // reads M
  fs::rename(scratch / "M" / "GONE.TXT", scratch / "M" / "Gone.txt");
  fs::remove(scratch / "M" / "going.txt");
  fs::remove(scratch / "M" / "Kept.Txt");

  const Case cases[] = {
      {"C:\\M\\gone.txt", "/M/Gone.txt"},
      {"C:\\M\\GOING.TXT", "/M/GOING.TXT"},
      {"C:\\M\\KEPT.TXT", "/M/KEPT.TXT"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(resolved(path), expected) << path;
}

// When the index fills up it makes room and reads directories again: two
// directories that fit one at a time but not together, looked up in turn,
// and names made until the index is full.
TEST_F(NameMatchingTest, AFullIndexStartsAgainWithoutLosingNames) {
  make_files("A", {"Alpha.1", "alpha.2", "ALPHA.3"});
  make_files("B", {"Beta.1", "beta.2", "BETA.3"});
  limit_name_index(4);
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(resolved("C:\\A\\ALPHA.1"), "/A/Alpha.1");
    EXPECT_EQ(resolved("C:\\B\\BETA.2"), "/B/beta.2");
    EXPECT_EQ(resolved("C:\\A\\alpha.3"), "/A/ALPHA.3");
    EXPECT_EQ(resolved("C:\\B\\Beta.3"), "/B/BETA.3");
  }

  create_file("C:\\A\\Made.1");  // the fourth name of A
  create_file("C:\\A\\Made.2");  // one too many
  create_file("C:\\A\\made.3");
  const Case cases[] = {{"C:\\A\\MADE.1", "/A/Made.1"}, {"C:\\A\\MADE.2", "/A/Made.2"},
                        {"C:\\A\\MADE.3", "/A/made.3"}, {"C:\\A\\ALPHA.2", "/A/alpha.2"}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(resolved(path), expected) << path;
}

}  // namespace
