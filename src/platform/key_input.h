// Where read_key's keys come from: a script (tests), a terminal in raw
// mode (escape sequences decoded into DOS codes), or a plain stream whose
// bytes are the keys one by one. At the end of any of them every read
// gives ESC, so no prompt waits for ever.
#pragma once

#include <string_view>

namespace pinstall {

void keys_from_script(std::string_view keys);
void keys_from_terminal(int fd);
void keys_from_stream(int fd);
// The next key code; after a 0 the key's scan code.
int next_key();

}  // namespace pinstall
