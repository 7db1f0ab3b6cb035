// The installation proper: title band, dialogue, free-space test,
// destination, and every entry installed and verified.
#pragma once

namespace pinstall {

void run_install_sequence();
// Height of the title band, 3 to 7, from the loaded ProductInfo.
int title_band_height();

}  // namespace pinstall
