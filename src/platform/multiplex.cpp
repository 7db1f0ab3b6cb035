// Placeholder until this module is built.
#include "platform/multiplex.h"
namespace pinstall {
void multiplex_call(MultiplexRegisters&) {}
void set_multiplex_handler(MultiplexHandler) {}
}
