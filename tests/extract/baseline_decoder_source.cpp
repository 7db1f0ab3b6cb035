// The benchmark's baseline decoder, compiled into the extraction tests so
// that they can use it as a second opinion on the installer's decoder.
#include "../../bench/baseline_decoder.cpp"
