// The four information screens on standard output; each ends the run.
#pragma once

namespace pinstall {

inline constexpr const char* INSTALLER_VERSION = "1.71";
inline constexpr const char* INSTALLER_REVISION = "2";

[[noreturn]] void show_installer_version();
[[noreturn]] void show_syntax();
[[noreturn]] void show_product_version();
[[noreturn]] void show_product_help();

}  // namespace pinstall
