// Whether the destination drive can hold the product, judged against the
// requirement that matches the drive's cluster size.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"
#include "platform/disk_files.h"

namespace pinstall {

inline constexpr std::uint8_t SPACE_ENOUGH = 1;
inline constexpr std::uint8_t SPACE_TOO_LITTLE = 0;
inline constexpr std::uint8_t SPACE_NO_DRIVE = 255;

std::uint8_t has_enough_space(char drive_letter);
// The decision alone, for a drive's disk_free answer and a product.
std::uint8_t judge_free_space(const DiskFree& disk, const ProductInfo& product);

}  // namespace pinstall
