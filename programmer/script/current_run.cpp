/*
 * Keeps the run's state objects for the whole program and hands out references to them.
 * current_run_context binds these objects, together with the interface and loader state, into one
 * EngineRun built at its first call. The reset functions assign a fresh value into the same
 * objects instead of replacing them, so the objects' addresses never change.
 */
#include "programmer/script/current_run.h"

#include "interface/current_srecord_download.h"
#include "interface/current_target_access.h"
#include "interface/engine_settings.h"
#include "interface/interface_speed.h"
#include "interface/port_state.h"
#include "loaders/current_debug_context.h"
#include "loaders/current_load_driver.h"

namespace vx::programmer {
namespace {

ModuleState kept_module;
ProgrammerRun kept_run;
ScriptHooks kept_hooks;
FileRoles kept_roles;
SerialState kept_serial;
CrcRoutineState kept_crc_routine;
StartupSettings kept_settings;
// Stays null until show_algorithm_source_in gives a view.
AlgorithmSourceView* kept_source_view = nullptr;

}  // namespace

EngineRun& current_run_context() {
  // Initialized once, at the first call; every later call returns the same object, whatever the
  // kept parts hold by then.
  static EngineRun run{.module = kept_module,
                       .programmer = kept_run,
                       .hooks = kept_hooks,
                       .roles = kept_roles,
                       .serial = kept_serial,
                       .crc_routine = kept_crc_routine,
                       .settings = kept_settings,
                       .interface_settings = engine_settings(),
                       .sync = sync_state(),
                       .port = port_state(),
                       .download = srecord_download(),
                       .target = target_access(),
                       .loader = loaders::current_debug_context(),
                       .driver = loaders::load_driver(),
                       .source_view = kept_source_view};
  return run;
}

ModuleState& module_state() { return kept_module; }
void reset_module_state() { kept_module = ModuleState{}; }
ProgrammerRun& programmer_run() { return kept_run; }
void reset_programmer_run() { kept_run = ProgrammerRun{}; }
// The hooks can only be replaced whole, by install_script_hooks, which copies them in.
const ScriptHooks& script_hooks() { return kept_hooks; }
void install_script_hooks(const ScriptHooks& hooks) { kept_hooks = hooks; }
FileRoles& file_roles() { return kept_roles; }
void reset_file_roles() { kept_roles = FileRoles{}; }
SerialState& serial_state() { return kept_serial; }
void reset_serial_state() { kept_serial = SerialState{}; }
CrcRoutineState& crc_routine_state() { return kept_crc_routine; }
void reset_crc_routine_state() { kept_crc_routine = CrcRoutineState{}; }
StartupSettings& startup_settings() { return kept_settings; }
void reset_startup_settings() { kept_settings = StartupSettings{}; }
void show_algorithm_source_in(AlgorithmSourceView* view) { kept_source_view = view; }
AlgorithmSourceView* algorithm_source_view() { return kept_source_view; }

}  // namespace vx::programmer
