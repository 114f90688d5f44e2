#pragma once

namespace vx {

// What a file is to this run. The programmer keeps each file to one role (programmer/engine/file_roles.h);
// every file a program writes is opened for its role (foundation/run_files.h).
enum class FileRole {
  command_file,
  log_file,
  serial_number_file,
  algorithm_file,
  port_list,
  settings_file,
  upload_file,
  object_file,
  registry_store,
  // The program, its desktop and settings files, the firmware and kernel files an update reads:
  // each beside the program. A run reads them; written over, the next start fails or an update
  // loads what a run wrote.
  program_file,
  // A trace or a dispatch log: diagnostics written as they come.
  trace_file,
  // A table of key strokes and their commands, saved by its user.
  command_table,
};

}  // namespace vx
