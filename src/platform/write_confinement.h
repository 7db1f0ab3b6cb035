// Writes below the destination never pass through a symbolic link.
//
// Once the installation has chosen its destination it confines writes to
// it: a file created or a directory made below it is reached one component
// at a time from the destination itself, and a component that is a
// symbolic link stops the write. A link planted in the destination (DATA ->
// /elsewhere) therefore cannot send the archive's files outside it. The
// destination itself, and everything above it, are used as the host finds
// them: the user chose them. Paths that are not below the destination are
// not affected.
#pragma once

namespace pinstall {

// Confines writes below a DOS directory; false (and no confinement) when
// it does not resolve to a host path.
bool confine_writes_below(const char* dos_directory);
// Lifts the confinement (reset_drive_map does too).
void lift_write_confinement();

// The directory that holds a host path's last component, opened for the
// *at calls by the rule above, and that last component. -1 when it cannot
// be opened or a symbolic link is in the way; the caller closes it.
int open_parent_directory(const char* host_path, const char** last_component);

}  // namespace pinstall
