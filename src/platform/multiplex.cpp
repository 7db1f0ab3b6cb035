// The multiplex call on a host: unanswered unless a test installed its own
// answers.
#include "platform/multiplex.h"

namespace pinstall {

namespace {
MultiplexHandler multiplex_handler = nullptr;
}  // namespace

void multiplex_call(MultiplexRegisters& registers) {
  if (multiplex_handler != nullptr) multiplex_handler(registers);
}

void set_multiplex_handler(MultiplexHandler handler) { multiplex_handler = handler; }

}  // namespace pinstall
