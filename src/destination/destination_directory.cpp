// Placeholder until this module is built.
#include "destination/destination_directory.h"
namespace pinstall {
void prepare_destination() {}
int check_existing_directory(const char*) { return 0; }
}
