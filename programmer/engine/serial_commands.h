#pragma once

#include <optional>
#include <string>

#include "foundation/short_text.h"
#include "platform/file_lock.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/serial_number_file.h"
#include "programmer/engine/step_check.h"

// CS and PS: the serial-number file that names the next device's number,
// and programming that number, which the file has counted past first.
namespace vx::programmer {

// The points of PS between which a run can die; a test can watch them pass.
enum class SerialStep { read, reserved, programmed, read_back, finished, given_back };
using SerialStepWatcher = void (*)(SerialStep);

// The serial-number file opened read-write through the run's opener (foundation/run_files.h).
int open_serial_file_for_rewrite(const std::string& path);

struct SerialState {
  // The file name itself is the run's serial_file_name (the shutdown saves it).
  bool selected = false;
  SerialNumber number;
  std::string display_text;
  // Held while CS reads the file and while PS runs, never between commands: two runs never program
  // one number, and a run stopped elsewhere keeps no station waiting. Every rewrite of the file
  // goes through it, in place.
  platform::FileLock lock{open_serial_file_for_rewrite};
  SerialStepWatcher watcher = nullptr;
};

// What CS refuses of its name: a file `roles` gave another role, one cut or holding a control
// character, or no such file (16).
StepCheck serial_file_name_check(const ShortText& rest_of_line, bool cut, const FileRoles& roles);
// A file that does not read as a serial-number file (53).
StepRefusal unreadable_serial_file(const ShortText& name);
// CS's refusals of the name and of the file's text, read without the lock (a check ahead of the
// command; CS reads it again under the lock); `number` receives the number it holds. A file this
// run cannot open ends the run as CS's own would (a runtime_error).
StepCheck serial_file_check(const ShortText& rest_of_line, bool cut, std::optional<SerialNumber>& number,
                            const FileRoles& roles);
// CS: the rest of the command line names the file; 16 when it does not exist.
void choose_serial_file(EngineRun& run, const NamedFileLine& file);
// The selected file into the run's serial state; 53 when it does not read as a serial-number file.
void read_serial_file(EngineRun& run);
// Advances the number held in memory; 55 when it cannot go on.
void increment_serial_number(SerialState& serial);
// PS rewrites the file before it programs a number: one it cannot rewrite ends the run as an
// input/output failure (a runtime_error) before anything is reserved or programmed.
void serial_file_rewrite_check(const SerialState& serial, const ShortText& name);
// PS without a CS before it (16): a board must not pass without its number.
StepCheck serial_selection_check(bool selected);
// What PS refuses of the number it would program, before it reserves one: a number with no next
// one to reserve (55), a number whose bytes (at the file's device addresses) do not all lie in the
// module or reach into a preserved range, which the programming passes over (65).
StepCheck serial_number_check(const SerialNumber& number, const ModuleWindow& window);
// PS: counts the file on, then programs the number it held at the file's device address and reads
// it back there. The number goes back into the file only when its write never began; otherwise it
// is spent whatever the read-back finds, so a run that fails, dies or is cancelled in between skips
// a number and never hands one out twice. The file is held from the read to the end.
// 16 while no file is selected: a board must not pass without its number.
void program_serial_number(EngineRun& run);

}  // namespace vx::programmer
