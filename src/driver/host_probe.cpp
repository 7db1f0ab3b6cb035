// The host probe behind the exit status of a completed installation, and
// the one exit path of every run.
#include "driver/host_probe.h"

#include "common/installer_state.h"
#include "platform/console.h"
#include "platform/disk_files.h"
#include "platform/multiplex.h"

namespace pinstall {

namespace {

// Multiplex functions asked, with the published answers the probe rests on.
constexpr std::uint16_t WINDOWS_31_QUERY = 0x160A;       // AX = 0, CX = mode
constexpr std::uint16_t ENHANCED_MODE_CHECK = 0x1600;    // AL != 0: enhanced mode
constexpr std::uint16_t WINDOWS_30_CHECK = 0x4680;       // AX = 0: Windows 3.0 or a task switcher
constexpr std::uint16_t TASK_SWITCHER_CHECK = 0x4B02;    // AX = 0: a task switcher
constexpr std::uint16_t WINDOWS_START_BROADCAST = 0x1605;

constexpr std::uint8_t STATUS_PLAIN_DOS = 1;
constexpr std::uint8_t STATUS_WINDOWS_30 = 30;
constexpr std::uint8_t STATUS_WINDOWS_31 = 31;

MultiplexRegisters call_function(std::uint16_t function) {
  MultiplexRegisters registers;
  registers.ax = function;
  multiplex_call(registers);
  return registers;
}

std::uint8_t low_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// CX + 5 when Windows 3.1 or later answers, else 0.
std::uint16_t windows_31_mode() {
  const MultiplexRegisters answer = call_function(WINDOWS_31_QUERY);
  if (low_byte(answer.ax) != 0) return 0;
  return static_cast<std::uint16_t>(answer.cx + 5);
}

bool task_switcher_present() {
  if (windows_31_mode() != 0) return false;
  MultiplexRegisters registers;
  registers.ax = TASK_SWITCHER_CHECK;
  registers.bx = 0;
  registers.di = 0;
  registers.es = 0;
  multiplex_call(registers);
  return registers.ax == 0;
}

bool older_windows_found() {
  if (windows_31_mode() != 0) return false;
  if (low_byte(call_function(ENHANCED_MODE_CHECK).ax) != 0) return true;
  if (call_function(WINDOWS_30_CHECK).ax != 0) return false;
  if (task_switcher_present()) return false;
  call_function(WINDOWS_START_BROADCAST);
  return true;
}

}  // namespace

std::uint8_t probe_host_environment() {
  if (windows_31_mode() != 0) return STATUS_WINDOWS_31;
  return older_windows_found() ? STATUS_WINDOWS_30 : STATUS_PLAIN_DOS;
}

void exit_installer(RunEnd end) {
  set_window(1, 23, SCREEN_COLUMNS, SCREEN_ROWS);
  set_text_colour(LIGHT_GREY);
  set_background(BLACK);
  clear_window();
  exit_process(host_exit_status(state.exit_status, end));
}

}  // namespace pinstall
