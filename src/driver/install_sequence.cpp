// Placeholder until this module is built.
#include "driver/install_sequence.h"
namespace pinstall {
void run_install_sequence() {}
int title_band_height() { return 7; }
}
