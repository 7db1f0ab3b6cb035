// Texts between the archive's code page 437 and the host's UTF-8.
//
// Archive texts are shown as UTF-8 with their control bytes replaced by
// U+FFFD, so nothing from an archive acts on a terminal. Texts the user
// writes (the product file) go the other way, through iconv; a character
// that code page 437 lacks, or a control character, is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellarc {

std::string archive_text(std::string_view cp437);

// The text in code page 437, or nullopt with `problem` set.
std::optional<std::string> to_code_page_437(std::string_view utf8, std::string& problem);

}  // namespace pellarc
