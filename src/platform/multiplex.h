// The DOS multiplex interrupt. A host has none: every call hands the
// registers back unchanged, so every probe reads "no host". Tests put
// their own answers in its place.
#pragma once

#include <cstdint>

namespace pinstall {

struct MultiplexRegisters {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
};

void multiplex_call(MultiplexRegisters& registers);

using MultiplexHandler = void (*)(MultiplexRegisters& registers);
void set_multiplex_handler(MultiplexHandler handler);  // nullptr: unanswered

}  // namespace pinstall
