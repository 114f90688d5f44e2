#pragma once

#include "programmer/engine/algorithm_source_view.h"
#include "programmer/engine/crc_routine.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/script_hooks.h"
#include "programmer/engine/serial_commands.h"
#include "programmer/engine/startup_settings.h"

// The program's one run: the state the engine's steps are handed, which the script passes down
// (the engine keeps none of its own). The loop hands it to every command; the start-up, the
// windows and the tests read and reset its parts here.
namespace vx::programmer {

EngineRun& current_run_context();

ModuleState& module_state();
void reset_module_state();
ProgrammerRun& programmer_run();
void reset_programmer_run();
const ScriptHooks& script_hooks();
void install_script_hooks(const ScriptHooks& hooks);
FileRoles& file_roles();
void reset_file_roles();
SerialState& serial_state();
void reset_serial_state();
CrcRoutineState& crc_routine_state();
void reset_crc_routine_state();
StartupSettings& startup_settings();
void reset_startup_settings();
// The view CM's source lines go to; none (nullptr) ends it.
void show_algorithm_source_in(AlgorithmSourceView* view);
AlgorithmSourceView* algorithm_source_view();

}  // namespace vx::programmer
