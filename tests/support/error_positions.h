// Every (error class, error position) the installer reports: the ones of
// its error table, and the host's (1, 3) for an entry name that is not one
// plain component. A damaged archive may end with any of them, and with
// nothing else.
#pragma once

#include <utility>

namespace test_support {

inline constexpr std::pair<int, int> KNOWN_ERROR_POSITIONS[] = {
    {1, 2},  {1, 3},  {1, 5},  {1, 10}, {1, 11}, {1, 15}, {1, 20}, {1, 21}, {1, 22}, {1, 23}, {2, 1}, {2, 2},
    {2, 3},  {2, 21}, {2, 22}, {3, 1},  {3, 2},  {3, 3},  {3, 5},  {4, 1},  {5, 1},  {6, 1},  {7, 1}};

inline bool is_known_error(int error_class, int position) {
  for (const auto& [c, p] : KNOWN_ERROR_POSITIONS)
    if (c == error_class && p == position) return true;
  return false;
}

}  // namespace test_support
