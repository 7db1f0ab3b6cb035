// DOS names on the host: a DOS name's bytes (code page 437) as the host's
// UTF-8 name and back, and host names compared without regard to letter
// case the way DOS compares names.
//
// A DOS byte below 128 is itself in a host name; one above 127 is its code
// page 437 character ("S\x82TUP.CFG" is "SéTUP.CFG"). A host name whose
// characters code page 437 lacks has no DOS spelling and matches no DOS
// name. Letter case is ASCII's and that of the eight letter pairs of code
// page 437 (é and É, ...). These pairs all lie in U+00C0..U+00FF, whose
// UTF-8 is 0xC3 and one byte more; the two cases differ in that byte only,
// so changing the case of a host name never changes its length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pinstall {

// The host spelling of a DOS name (or path: separators are ASCII), written
// to `host` with its zero, and its length to `length`. False when it does
// not fit in `size` bytes: `host` then holds no usable name.
bool dos_name_to_host(std::string_view dos, char* host, std::size_t size, std::size_t& length);
std::string dos_name_to_host(std::string_view dos);

// Host text (a name, or what the user typed) in code page 437, cut to fit
// `size` bytes with its zero. A character the code page lacks, and a byte
// that is not UTF-8, becomes `stand_in`. True when every character had its
// spelling and nothing was cut.
bool host_text_to_dos(std::string_view host, char* dos, std::size_t size, char stand_in);

// The byte at `at` of a host name in upper or lower case; the byte before
// it decides whether it is the second byte of one of the pairs.
char host_upper_case(const char* text, std::size_t at);
char host_lower_case(const char* text, std::size_t at);

bool equal_host_names_ignoring_case(const char* a, const char* b);

// Which letter cases a host name has: a name without letters has neither.
struct LetterCases {
  bool upper = false;
  bool lower = false;
};
LetterCases letter_cases_of(const char* host_name);

}  // namespace pinstall
