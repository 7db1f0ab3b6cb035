// Counts the heap the test program uses: every operator new and delete of
// test_pellarc goes through heap_counter.cpp, which keeps the bytes in use
// and their peak. In its own file so that no call site inlines it.
#pragma once

#include <cstddef>

namespace pellarc_test {

std::size_t heap_in_use();
std::size_t heap_peak();
// The peak starts again from what is in use now.
void reset_heap_peak();

}  // namespace pellarc_test
