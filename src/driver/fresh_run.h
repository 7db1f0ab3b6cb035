// Everything the installer keeps from one run to the next, back to how it
// is at program start: for hosts that run many installations in one
// process (the tests and the fuzzing targets). The installer itself runs
// once and never needs it.
#pragma once

namespace pinstall {

// Closes every stream and resets every module's static state; the exit
// hook and the scripted keys are the caller's to set.
void reset_for_fresh_run();

}  // namespace pinstall
