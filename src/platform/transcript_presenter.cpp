// The transcript: finished screen rows as plain lines of text.
#include "platform/transcript_presenter.h"

#include "platform/cp437.h"
#include "platform/output_buffer.h"
#include "platform/screen_model.h"

namespace pinstall {

namespace {

// A buffer of its own, apart from the terminal presenter's.
OutputBuffer output;

// Leading and trailing blanks are trimmed; a row of blanks only produces no output at all, not
// even an empty line.
void write_row(const ScreenCell* cells) {
  int first = 0;
  int last = SCREEN_COLUMNS - 1;
  while (first <= last && cells[first].character == ' ') ++first;
  while (last >= first && cells[last].character == ' ') --last;
  if (first > last) return;  // nothing visible
  for (int column = first; column <= last; ++column) buffer_append(output, cp437_text(cells[column].character));
  buffer_append(output, "\n");
}

}  // namespace

void transcript_attach(int fd) {
  output.fd = fd;
  output.capture = nullptr;
  output.used = 0;
  // With the hook set, rows are written just before they are cleared or scroll off, while their
  // text is still in the model.
  set_rows_lost_hook(transcript_write_changed_rows);
}

void transcript_detach() {
  // The hook goes first, so no lost row is written to a detached output.
  set_rows_lost_hook(nullptr);
  buffer_flush(output);
  output.fd = -1;
}

void transcript_write_changed_rows(int top, int bottom) {
  const ScreenModel& model = screen_model();
  for (int row = top; row <= bottom; ++row) {
    // Rows whose characters did not change are skipped; clearing the flag afterwards means each
    // text is written once until it changes again.
    if (!model.row_text_changed[row - 1]) continue;
    write_row(model.cells[row - 1]);
    model_clear_row_text_changed(row);
  }
  buffer_flush(output);
}

}  // namespace pinstall
