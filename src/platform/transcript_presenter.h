// Shows the screen model where there is no terminal: a plain transcript.
//
// Each finished dialogue line is written once, as UTF-8 text without any
// escape sequence (control bytes from an archive become U+FFFD). A row
// whose text changed is written, trimmed, when it is about to be lost
// (cleared, or scrolled off the top of the window) and at every key read,
// window change and the end; it is written again only when its text has
// changed since. So a counter rewritten in place appears once, in the form
// it had when its line was finished.
#pragma once

namespace pinstall {

void transcript_attach(int fd);
void transcript_detach();
// Writes the changed rows from `top` to `bottom` (screen rows) that hold
// visible text, in screen order.
void transcript_write_changed_rows(int top, int bottom);

}  // namespace pinstall
