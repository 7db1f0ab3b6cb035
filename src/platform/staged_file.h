// A new file written beside its target and put in place only when it is
// complete.
//
// The bytes go to a temporary file in the target's directory: an unnamed
// one (O_TMPFILE) where the file system has them, else one with a hidden
// name. Only commit_staged_file gives it the target's name, with one
// rename. Until then a file of that name keeps its bytes; a hard link's
// other names are never touched; a FIFO or a device node of that name is
// never opened. Discarded (discard_staged_file, the process's exit, a
// terminating signal), the temporary file goes and leaves nothing behind.
// One file is staged at a time.
#pragma once

namespace pinstall {

// Starts staging the file that is to become `name` in the open directory
// `directory` (the module keeps a duplicate of it), discarding any file
// staged before. A regular file already there lends the new one its
// permission bits and its place in the directory's listing
// (listing_place.h). Returns the new file's descriptor, for reading and
// writing, which the module owns; -1 when no file could be made there
// (errno says why).
int stage_file(int directory, const char* name);
// The descriptor of the staged file; -1 when none is staged.
int staged_file_descriptor();
// Gives the staged file its name, replacing whatever has it, and ends the
// staging. False when that cannot be done: the staged file is then gone
// and the name's old file is as it was.
bool commit_staged_file();
// Removes the staged file, if one is staged.
void discard_staged_file();
// The same with async-signal-safe calls only, for a signal handler that
// then ends the process: an unnamed file goes with the process by itself.
void remove_staged_file_in_signal_handler();
// Whether staging may use unnamed files where the file system has them
// (the default); tests turn it off to take the hidden-name way.
void allow_unnamed_staged_files(bool allowed);

}  // namespace pinstall
