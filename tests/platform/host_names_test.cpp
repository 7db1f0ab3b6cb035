// DOS names on the host: code page 437 bytes as UTF-8 names and back, and
// host names compared in either case of a letter as DOS compares names.
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/host_names.h"

using namespace pinstall;

namespace {

std::string host_of(int byte) { return dos_name_to_host(std::string(1, static_cast<char>(byte))); }

// The code page 437 bytes of host text, and whether all had a spelling.
std::pair<std::string, bool> dos_of(const std::string& host) {
  char dos[64];
  const bool complete = host_text_to_dos(host, dos, sizeof dos, '?');
  return {dos, complete};
}

// glibc's own conversion of one byte, to check the table against.
std::string iconv_of(int byte) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_pointer = in;
  char* out_pointer = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
  iconv_close(converter);
  return result == static_cast<std::size_t>(-1) ? "" : std::string(out, sizeof out - out_left);
}

}  // namespace

// Every byte but the terminator: its host spelling (the byte itself below
// 128, its code page 437 character above) and back, one name with all of
// them, and the bounded form refusing what does not fit.
TEST(HostNames, EveryByteRoundTripsThroughItsHostSpelling) {
  std::string all_bytes;
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string host = host_of(byte);
    if (byte < 0x80) {
      EXPECT_EQ(host, std::string(1, static_cast<char>(byte)));
    } else {
      EXPECT_EQ(host, iconv_of(byte));
    }
    EXPECT_EQ(dos_of(host), std::make_pair(std::string(1, static_cast<char>(byte)), true));
    all_bytes += static_cast<char>(byte);
  }
  const std::string host = dos_name_to_host(all_bytes);
  char back[256];
  EXPECT_TRUE(host_text_to_dos(host, back, sizeof back, '?'));
  EXPECT_EQ(std::string(back), all_bytes);

  char bounded[8] = "kept";
  std::size_t length = 0;
  EXPECT_TRUE(dos_name_to_host("S\x82TUP", bounded, sizeof bounded, length));
  EXPECT_EQ(std::string(bounded, length), "SéTUP");
  EXPECT_FALSE(dos_name_to_host("S\x82TUP.C", bounded, sizeof bounded, length));
  EXPECT_FALSE(dos_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").second);
}

// Host text that code page 437 cannot spell: each character, and each
// byte that is not UTF-8, becomes the stand-in.
TEST(HostNames, TextWithoutACodePageSpellingIsMarked) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ā.TXT", "?.TXT"},                 // Latin, not in the code page
      {"日本", "??"},                      // three bytes each
      {"\xF0\x9F\x98\x80", "?"},           // four bytes
      {"\x82TUP", "?TUP"},                 // a code page 437 byte written raw
      {"A\xC3", "A?"},                     // cut short
      {"\xC0\x80", "??"},                  // overlong
      {"\xED\xA0\x80", "???"},             // a surrogate
      {"e\xCC\x81t\xC3\xA9", "e?t\x82"},  // a combining accent; é itself
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(dos_of(host), std::make_pair(dos, false)) << host;
}

// Two bytes are the same letter for DOS exactly when they are an ASCII
// letter in both cases or one of the eight pairs of code page 437; the
// host spellings compare the same way, and upper- and lower-casing a host
// name follows the same pairs.
TEST(HostNames, LettersMatchInEitherCaseAsDosMatchesThem) {
  const std::set<std::pair<std::string, std::string>> pairs = {
      {"Ç", "ç"}, {"Ü", "ü"}, {"É", "é"}, {"Ä", "ä"}, {"Å", "å"}, {"Æ", "æ"}, {"Ö", "ö"}, {"Ñ", "ñ"}};
  std::set<std::pair<std::string, std::string>> found;
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const bool same_for_dos = dos_upper_case(static_cast<std::uint8_t>(a)) == dos_upper_case(static_cast<std::uint8_t>(b));
      ASSERT_EQ(equal_host_names_ignoring_case(host_of(a).c_str(), host_of(b).c_str()), same_for_dos) << a << " " << b;
      if (same_for_dos && a != b && a >= 0x80 && dos_upper_case(static_cast<std::uint8_t>(a)) == a)
        found.emplace(host_of(a), host_of(b));
    }
  }
  EXPECT_EQ(found, pairs);
  for (const auto& [upper, lower] : pairs) {
    EXPECT_EQ(dos_lower_case(static_cast<std::uint8_t>(dos_of(upper).first[0])),
              static_cast<std::uint8_t>(dos_of(lower).first[0]));
  }

  const std::string name = "Setup Été Ñandú ß σΣ.cfg";
  std::string upper = name;
  std::string lower = name;
  for (std::size_t i = 0; i < name.size(); ++i) {
    upper[i] = host_upper_case(name.c_str(), i);
    lower[i] = host_lower_case(name.c_str(), i);
  }
  EXPECT_EQ(upper, "SETUP ÉTÉ ÑANDú ß σΣ.CFG");  // ú has no upper case in the code page
  EXPECT_EQ(lower, "setup été ñandú ß σΣ.cfg");
  EXPECT_TRUE(equal_host_names_ignoring_case(upper.c_str(), lower.c_str()));
  EXPECT_FALSE(equal_host_names_ignoring_case("σ", "Σ"));    // DOS leaves Greek as it is
  EXPECT_FALSE(equal_host_names_ignoring_case("Ā", "ā"));    // no code page 437 letters
  EXPECT_FALSE(equal_host_names_ignoring_case("É", "É\xCC\x81"));

  const std::pair<const char*, LetterCases> cases[] = {
      {"ÉTÉ.TXT", {true, false}}, {"été.txt", {false, true}}, {"Été", {true, true}}, {"123ß_σ", {false, false}}};
  for (const auto& [text, expected] : cases) {
    const LetterCases got = letter_cases_of(text);
    EXPECT_EQ(std::make_pair(got.upper, got.lower), std::make_pair(expected.upper, expected.lower)) << text;
  }
}
