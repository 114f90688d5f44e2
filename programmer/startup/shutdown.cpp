/*
 * Closes the programmer: it powers the target off, saves the connection settings, writes the
 * SAVESETTINGS section of the desktop file, then clears the loaded object image.
 */
#include "programmer/startup/shutdown.h"

#include "foundation/run_state.h"
#include "foundation/settings_file.h"
#include "interface/target_connection.h"
#include "loaders/object_image.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/connection_settings.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {

void save_settings() {
  const ShortText& desktop = run_state().desktop_file_name;
  const ProgrammerRun& run = programmer_run();
  const char* section = "SAVESETTINGS";
  // An object file not specified, or an algorithm not loaded, is written as an empty name, so the
  // next run starts without one.
  PUT_INI_STRING(desktop, section, "S19FILENAME", run.object_file_specified ? run.object_file_name : ShortText(),
                 false);
  PUT_INI_STRING(desktop, section, "PRGFILENAME", run.algorithm_loaded ? run.algorithm_file_name : ShortText(),
                 false);
  PUT_INI_STRING(desktop, section, "PRGFILEPATH", run_state().program_directory, true);
  PUT_INI_STRING(desktop, section, "SERIALFILENAME", run.serial_file_name, false);
}

void shutdown_programmer() {
  power_off_on_exit();
  save_connection_settings();
  // Reads only the run's names, so its place after the power-off does not change what is written.
  save_settings();
  loaders::clear_object_image();
}

}  // namespace vx::programmer
