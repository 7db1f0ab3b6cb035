// Texts from an archive never drive the terminal: escape sequences and
// other control bytes in a product's texts show up as code page 437
// glyphs on the screen and as replacement characters in plain text.
#include <gtest/gtest.h>

#include "child_process.h"
#include "support/screen_text.h"
#include "terminal_fixture.h"

namespace e2e {
namespace {

using test_support::centered;

// Sequences a terminal would act on: clear, colour, title, alternate
// screen, full reset, cursor moves, a cursor report that would come back
// as keys, hidden text, an 8-bit CSI.
const std::string NAME = "Evil\x1b[2J\x1b[31mRED";
const std::string SUBTITLE = "\x1b]0;pwned\x1b\\ \x1b[?1049h \x1b[H";
const std::string PUBLISHER = "\2332J \033c";  // octal: 0x9B, then ESC
const std::string HOLDER = "\x1b[5;5H\x1b[K\x01\x7f";
const std::string NOTE_1 = "\x1b]2;title\x1b\\";
const std::string NOTE_2 = "\x1b[6n";
const std::string RUN_COMMAND = "\x1b[8mRUN";

// Sequences the installer itself never sends.
const char* const FOREIGN_SEQUENCES[] = {"\x1b]",   "\x1b[31m", "\x1b[?1049h", "\033c",
                                         "\x1b[6n", "\x1b[8m",  "\x1b[K",      "\xc2\x9b"};

// How the screen shows bytes: the code page 437 glyphs of the control
// bytes used here.
std::string glyphs(const std::string& bytes) {
  std::string shown;
  for (const char byte : bytes) {
    switch (static_cast<unsigned char>(byte)) {
      case 0x1B: shown += "←"; break;
      case 0x9B: shown += "¢"; break;
      case 0x01: shown += "☺"; break;
      case 0x7F: shown += "⌂"; break;
      default: shown += byte;
    }
  }
  return shown;
}

// How plain text shows them: control bytes replaced, 0x9B as its glyph.
std::string replaced(const std::string& bytes) {
  std::string shown;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    shown += code < 0x20 || code == 0x7F ? std::string("\xEF\xBF\xBD")
             : code == 0x9B              ? std::string("¢")
                                         : std::string(1, byte);
  }
  return shown;
}

class HostileTextTest : public TerminalTest {
 protected:
  HostileTextTest() {
    pellarc::ArchiveSpec hostile = test_support::sample_product();
    pellarc::put_text(hostile.product.product_name, NAME);
    pellarc::put_text(hostile.product.subtitle, SUBTITLE);
    pellarc::put_text(hostile.product.publisher, PUBLISHER);
    pellarc::put_text(hostile.product.copyright_holder, HOLDER);
    pellarc::put_text(hostile.product.run_command, RUN_COMMAND);
    pellarc::put_text(hostile.notes.note_line_1, NOTE_1);
    pellarc::put_text(hostile.notes.note_line_2, NOTE_2);
    write_archive(hostile, "EVIL.PLC");
  }
};

TEST_F(HostileTextTest, OnTheTerminalTheyAreGlyphsAndActOnNothing) {
  TmuxSession pane(scratch.path());
  const std::string title = pane.query("#{pane_title}");
  pane.run(pinstall_command("EVIL.PLC"));
  answer_the_dialogue(pane);
  EXPECT_EQ(wait_for_status(), 1);

  PaneText expected(25);
  expected[1] = glyphs(centered(NAME));
  expected[2] = centered("version 2.10");
  expected[3] = glyphs(centered("From " + PUBLISHER));
  expected[4] = glyphs(centered(SUBTITLE));
  expected[5] = glyphs(centered("Copyright (C) 1993 " + HOLDER));
  expected[PROMPT_ROW - 1] = glyphs(centered("Finished installing " + NAME + "."));
  expected[13] = glyphs(centered("To run " + NAME + " now, type:   " + RUN_COMMAND));
  expected[SHELL_ROW - 1] = SHELL_PROMPT;
  expect_screen(pane, expected);
  expect_picture_colours(pane, 22);
  EXPECT_EQ(pane.query("#{pane_title} #{alternate_on} #{cursor_flag}"), title + " 0 1");
  const std::string recording = pane.recording();
  for (const char* sequence : FOREIGN_SEQUENCES)
    EXPECT_EQ(recording.find(sequence), std::string::npos) << "the terminal received " << glyphs(sequence);
  expect_terminal_usable(pane);
}

TEST_F(HostileTextTest, InTheTranscriptAndOnARedirectedOutputTheyAreReplaced) {
  const std::vector<std::string> drive{"--drive", "C=" + drive_c().string()};
  ChildRun installation = run_child("./pinstall", {"./pinstall", drive[0], drive[1], "EVIL.PLC", "/AUTO"},
                                    {std::nullopt, scratch.path()});
  EXPECT_EQ(installation.status, 1);
  EXPECT_EQ(installation.errors, replaced(NAME) + "\nversion 2.10\n" + replaced("From " + PUBLISHER) + "\n" +
                                     replaced(SUBTITLE) + "\n" + replaced("Copyright (C) 1993 " + HOLDER) + "\n" +
                                     replaced("Installing " + NAME + " to C:\\STARPLT.") + "\n" + replaced(NOTE_1) +
                                     "\n" + replaced(NOTE_2) + "\nInstalled    43025 bytes of    43025.\n" +
                                     replaced("Finished installing " + NAME + ".") + "\n");

  ChildRun version = run_child("./pinstall", {"./pinstall", "EVIL.PLC", "/VER"}, {std::nullopt, scratch.path()});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with(replaced(NAME) + " version 2.10  (Rev B)  [SP210]\n")) << version.output;
  for (const std::string& text : {installation.errors, version.output})
    for (const char* sequence : FOREIGN_SEQUENCES) EXPECT_EQ(text.find(sequence), std::string::npos);
  EXPECT_EQ(version.output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace e2e
