/*
 * Returns the installer's static state to its values at program start, so another installation can
 * run in the same process: open streams are closed and the staged file discarded before the state
 * record holding stream pointers is zeroed.
 */
#include "driver/fresh_run.h"

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "codec/checksum.h"
#include "extract/decoder.h"
#include "platform/console.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "platform/exit_status.h"
#include "platform/multiplex.h"
#include "platform/staged_file.h"

namespace pinstall {

void reset_for_fresh_run() {
  close_all_streams();
  discard_staged_file();
  reset_installer_state();
  reset_console();
  reset_archive_reader();
  reset_decoder();
  set_multiplex_handler(nullptr);
  reset_drive_map();
  use_unix_exit_status(false);
  init_crc_table();
}

}  // namespace pinstall
