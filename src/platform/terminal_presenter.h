// Shows the screen model on an ANSI terminal.
//
// The picture sits at the terminal's top-left corner. Each draw sends only
// the cells that changed since the previous one (every cell the first
// time, and again after the terminal changed size), each cell as the
// UTF-8 form of its code page 437 glyph, so no byte of the model ever acts
// on the terminal. A smaller terminal is named once on standard error
// before the first picture; it shows the picture cut at the right and, when
// too short, the rows up to the cursor's, as many as fit: the live prompt
// stays in view, and at the end the shell's prompt takes the cursor's row
// (row 23, cleared) on the terminal's last row. New beeps become one
// BEL; the terminal's cursor ends at the model's cursor, with colours,
// autowrap and the cursor's visibility back to normal. Nothing is drawn
// while the model still shows nothing, so a run that only writes to a
// redirected standard output leaves the terminal as it was.
#pragma once

namespace pinstall {

void terminal_attach(int fd);  // the next draw sends the whole picture
void terminal_detach();
void terminal_draw();
// A draw when the last one is at least 50 ms old: often enough for a
// running counter, never enough to slow the work down.
void terminal_draw_if_due();
// The last draw, when the program ends.
void terminal_finish();

}  // namespace pinstall
