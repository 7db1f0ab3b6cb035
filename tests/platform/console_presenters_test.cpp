// What the presenters make of the screen model: the plain transcript where
// there is no terminal, and the ANSI picture on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/console.h"
#include "platform/console_attach.h"
#include "platform/cp437.h"
#include "support/test_support.h"

namespace pinstall {
namespace {

// A file a presenter writes to; take() gives what came since the last call.
class OutputFile {
 public:
  OutputFile() : file_(std::tmpfile()) {}
  ~OutputFile() { std::fclose(file_); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int fd() const { return fileno(file_); }
  std::string take() {
    std::string text;
    char block[4096];
    ssize_t got;
    while ((got = pread(fd(), block, sizeof block, taken_)) > 0) {
      text.append(block, static_cast<std::size_t>(got));
      taken_ += got;
    }
    return text;
  }

 private:
  std::FILE* file_;
  off_t taken_ = 0;
};

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
  void TearDown() override { test_support::start_fresh_run(); }
  OutputFile output;
};

// A centred dialogue line the way the installer writes one.
void centred(const std::string& text) {
  console_print("%*s%s", static_cast<int>(80 - text.size()) / 2, "", text.c_str());
  end_centered_line();
}

using Transcript = PresenterTest;

TEST_F(Transcript, ADialogueReadsAsItsFinishedLinesOnce) {
  attach_presenter(ConsoleOutput::transcript, output.fd(), false);
  set_scripted_keys(" ");
  set_window(1, 1, 80, 3);
  set_text_colour(YELLOW);
  set_background(RED);
  clear_window();
  console_print("\n");
  centred("Product");
  set_window(1, 4, 80, 23);  // a window change: the band is finished
  set_text_colour(WHITE);
  set_background(BLUE);
  clear_window();
  move_cursor(1, 5);
  centred("Press the SPACE BAR to continue.");
  read_key();
  console_print("%c", 7);
  read_key();  // nothing changed since the last key read
  clear_window();
  move_cursor(1, 6);
  console_print("\n");
  centred("Installed        0 bytes of     3000.");
  move_cursor(32, cursor_row() - 1);
  for (long count : {1024L, 2048L, 3000L}) {
    move_cursor(32, cursor_row());
    console_print("%8li", count);
  }
  clear_window();
  move_cursor(1, 6);
  centred("Finished installing \x1b[2JProduct\x01.");  // control bytes from an archive
  console_finish();
  console_finish();
  const std::string transcript = output.take();
  EXPECT_EQ(transcript,
            "Product\n"
            "Press the SPACE BAR to continue.\n"
            "Installed     3000 bytes of     3000.\n"
            "Finished installing \xEF\xBF\xBD[2JProduct\xEF\xBF\xBD.\n");
  EXPECT_EQ(transcript.find_first_of("\x1b\a\r"), std::string::npos);
}

TEST_F(Transcript, ScrolledOffLinesComeOnceInOrderAndAChangedRowAgain) {
  attach_presenter(ConsoleOutput::transcript, output.fd(), false);
  set_window(1, 20, 80, 22);
  for (const char* line : {"one", "two", "three", "four", "five"}) {
    console_print("%s", line);
    end_centered_line();
  }
  EXPECT_EQ(output.take(), "one\ntwo\nthree\n");
  console_present();
  console_present();
  EXPECT_EQ(output.take(), "four\nfive\n");
  move_cursor(1, 2);
  console_print("FIVE");
  console_present();
  EXPECT_EQ(output.take(), "FIVE\n");
}

// The code point of one UTF-8 character, or -1 when it is not exactly one.
long single_code_point(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8.empty() ? 0xFF : utf8[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || utf8.size() != length) return -1;
  long code_point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(utf8[i]);
    if ((next & 0xC0) != 0x80) return -1;
    code_point = code_point << 6 | (next & 0x3F);
  }
  return code_point;
}

TEST(ConsoleCodePage, EveryByteIsOneVisibleCharacterAndTextReplacesOnlyControlBytes) {
  constexpr long REPLACEMENT = 0xFFFD;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const long glyph = single_code_point(cp437_glyph(static_cast<std::uint8_t>(byte)));
    EXPECT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0) && glyph != REPLACEMENT) << glyph;
    const bool control = byte < 0x20 || byte == 0x7F;
    const long text = single_code_point(cp437_text(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(text, control ? REPLACEMENT : glyph);
  }
  const std::pair<int, const char*> samples[] = {{0x01, "☺"}, {0x7F, "⌂"}, {0x82, "é"}, {0xB0, "░"},
                                                 {0xE1, "ß"}, {0xFF, "\u00A0"}};
  for (const auto& [byte, utf8] : samples) EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(byte)), utf8);
}

using TerminalPresenter = PresenterTest;

// Removes the presenter's own control sequences: what is left is the
// picture's text.
std::string without_sequences(const std::string& output) {
  static const std::regex SEQUENCE("\x1b\\[[0-9;?]*[A-Za-z]");
  return std::regex_replace(output, SEQUENCE, "");
}

TEST_F(TerminalPresenter, DrawsGlyphsInDosColoursAndNoControlByteFromTheModel) {
  set_text_colour(YELLOW);
  set_background(RED);
  console_write(std::string("\x1b[2J\x01\xb0\0\x7f\x9b", 9));
  set_text_colour(WHITE);
  set_background(BLUE);
  console_write("\x0d\x0a\x1b]0;title\x1b\\");
  attach_presenter(ConsoleOutput::terminal, output.fd(), false);
  console_print("%c", 7);
  console_present();
  const std::string drawn = output.take();
  EXPECT_NE(drawn.find("\x1b[0;93;41m←[2J☺░ ⌂¢\x1b[0;37;40m"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[0;97;44m←]0;title←\\"), std::string::npos);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\a'), 1);  // the beep
  const std::string text = without_sequences(drawn);
  for (unsigned char byte : text) EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == '\a') << int{byte};
  // Every cell once: 2000 cells, 13 more bytes for the multi-byte glyphs, the beep.
  EXPECT_EQ(text.size(), 2000u + 13 + 1);
  // The cursor stands where the model's is, the terminal's modes are back.
  EXPECT_TRUE(drawn.ends_with("\x1b[2;12H\x1b[0m\x1b[?7h\x1b[?25h")) << drawn.substr(drawn.size() - 40);
}

TEST_F(TerminalPresenter, SendsOnlyTheCellsThatChanged) {
  attach_presenter(ConsoleOutput::terminal, output.fd(), false);
  console_print("counter");  // the first output is shown at once
  EXPECT_NE(output.take().find("counter"), std::string::npos);
  console_present();
  EXPECT_EQ(output.take(), "");
  move_cursor(40, 10);
  console_print("Z  W");  // the blanks were blanks: a short gap is sent, not skipped
  console_present();
  EXPECT_EQ(output.take(), "\x1b[?25l\x1b[?7l\x1b[10;40H\x1b[0;37;40mZ  W\x1b[10;44H\x1b[0m\x1b[?7h\x1b[?25h");
  move_cursor(1, 20);
  console_print("A%20sB", "");
  console_present();
  EXPECT_EQ(output.take(),
            "\x1b[?25l\x1b[?7l\x1b[20;1H\x1b[0;37;40mA\x1b[20;22HB\x1b[20;23H\x1b[0m\x1b[?7h\x1b[?25h");
  move_cursor(1, 1);
  console_present();
  EXPECT_EQ(output.take(), "\x1b[1;1H");
}

// A terminal of 40 x 10 with the cursor on the picture's last row: it
// shows rows 16 to 25, cut at column 40, and is named once on standard
// error.
TEST_F(TerminalPresenter, ASmallerTerminalGetsTheRowsUpToTheCursorsAndANotice) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  struct termios modes;
  tcgetattr(terminal, &modes);
  cfmakeraw(&modes);
  tcsetattr(terminal, TCSANOW, &modes);
  struct winsize size = {10, 40, 0, 0};
  ioctl(terminal, TIOCSWINSZ, &size);

  move_cursor(1, 15);
  console_write(std::string(80, 'z'));  // row 15, above what fits
  console_write(std::string(80, 'x'));  // row 16
  move_cursor(79, 25);
  console_write("y");
  testing::internal::CaptureStderr();
  attach_presenter(ConsoleOutput::terminal, terminal, false);
  console_present();
  console_present();
  const std::string notice = testing::internal::GetCapturedStderr();
  std::string drawn;
  char block[4096];
  struct pollfd waiting = {master, POLLIN, 0};
  while (poll(&waiting, 1, 20) > 0) {
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;
    drawn.append(block, static_cast<std::size_t>(got));
  }
  close(terminal);
  close(master);

  EXPECT_EQ(notice, "pinstall: the terminal is 40 x 10, smaller than the installer's 80 x 25 screen; "
                    "part of it is not shown\n");
  EXPECT_NE(drawn.find("\x1b[?7l"), std::string::npos);  // no wrap while drawing
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 'x'), 40);
  EXPECT_NE(drawn.find("\x1b[1;1H\x1b[0;37;40m" + std::string(40, 'x')), std::string::npos);  // on the first row
  EXPECT_EQ(drawn.find('z'), std::string::npos);
  EXPECT_EQ(drawn.find('y'), std::string::npos);
  static const std::regex POSITION("\x1b\\[(\\d+);(\\d+)H");
  for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), POSITION); it != std::sregex_iterator(); ++it) {
    EXPECT_LE(std::stoi((*it)[1]), 10);
    EXPECT_LE(std::stoi((*it)[2]), 40);
  }
  EXPECT_NE(drawn.find("\x1b[10;40H\x1b[0m"), std::string::npos);  // the cursor, kept inside
}

TEST_F(TerminalPresenter, StdoutOnTheConsoleTerminalGoesThroughTheScreen) {
  attach_presenter(ConsoleOutput::terminal, output.fd(), true);
  move_cursor(5, 1);
  print_stdout("a\nb");
  EXPECT_EQ(test_support::screen_line(1), "    a");
  EXPECT_EQ(test_support::screen_line(2), "b");
  capture_stdout(true);  // counts as redirected from now on
  print_stdout("c\n");
  EXPECT_EQ(test_support::screen_line(2), "b");
  EXPECT_EQ(captured_stdout(), "c\n");
}

}  // namespace
}  // namespace pinstall
