// Replays a recording of what programs wrote to a terminal, to see screen
// states that a later write replaced before a test could look (the last
// count of a progress line before the screen moves on). It knows what the
// installer and a plain shell send: text in UTF-8, CR, LF, BS, cursor
// positioning, erasing, autowrap on and off; every other sequence is
// skipped whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Every text that row `row` (1-based) showed, trailing blanks removed, in
// order and without repeats: a snapshot is taken wherever a control byte or
// an escape sequence follows written text.
std::vector<std::string> row_history(std::string_view recording, int row, int columns = 80, int rows = 25);

}  // namespace e2e
