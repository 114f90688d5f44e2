#pragma once

namespace vx {
struct EngineSettings;
struct PortState;
struct SrecordDownload;
struct SyncState;
struct TargetAccess;
}  // namespace vx

namespace vx::loaders {
struct LoadDriver;
struct LoaderContext;
}  // namespace vx::loaders

// What a run works on, handed down from the script to every step that reads or changes it: the
// engine keeps no state of its own, so a step reaches only the run it is given. The one instance
// of a program's run lives in the script room (programmer/script/current_run.h).
namespace vx::programmer {

class AlgorithmSourceView;
struct CrcRoutineState;
struct FileRoles;
struct ModuleState;
struct ProgrammerRun;
struct ScriptHooks;
struct SerialState;
struct StartupSettings;

struct EngineRun {
  // The module CM chose.
  ModuleState& module;
  // The run's options, names and flags.
  ProgrammerRun& programmer;
  // What the module changes in the script's command table.
  const ScriptHooks& hooks;
  FileRoles& roles;
  SerialState& serial;
  CrcRoutineState& crc_routine;
  // The link's settings as the start-up read them.
  StartupSettings& settings;
  // The interface's share of the run: what it reads of the module (ranges, trims, page
  // selection), the measured clock and the open port.
  EngineSettings& interface_settings;
  SyncState& sync;
  PortState& port;
  // The link's one download buffer and error flag, which the interface's record readers and
  // writers share, and its one target with the register model the routines are called with.
  SrecordDownload& download;
  TargetAccess& target;
  // The loader's one image and its driver.
  loaders::LoaderContext& loader;
  loaders::LoadDriver& driver;
  // The window CM shows the algorithm file's lines in; none without one.
  AlgorithmSourceView* const& source_view;
};

}  // namespace vx::programmer
