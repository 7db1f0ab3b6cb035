// pinstall: takes the host options off the command line, starts the
// console and hands the DOS command line to the installer.
#include "driver/run_installer.h"

int main(int argc, char** argv) {
  pinstall::run_installer(argc, argv, "/proc/self/exe");
}
