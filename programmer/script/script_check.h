#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "programmer/script/script_check_steps.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/engine/step_check.h"

// Before the run's first step that erases, programs, spends a serial number or writes a file, the
// script is checked once, whole: every line from the command in hand up to the first QU, each by
// its command's declared check, against what the lines before it leave (a CM's segment against the
// module that CM leaves, the enables after RE and GO). The first refusal ends the run there, with
// that line and its command's result: nothing is erased, written or spent for a script that would
// stop on the way.
namespace vx::programmer {

// The command runs a step that erases, programs, spends a number or writes a file.
bool writes_anything(std::uint16_t code);

// The loop's command in hand, from which the check below starts.
void command_in_hand(const ScriptCommand& command);
// The check, made from the command in hand, once per run; nothing when it was made, or when no
// command is in hand. A refusal of the command in hand itself is left to that command.
void check_script_before_first_write();
// The same at CM's unsecuring erase: the lines after CM, against the module its keyword pass and
// load leave, on a part left blank.
void check_script_before_unsecuring_erase();
// What the run has selected so far (object and serial files, the files' roles), over a part whose
// contents are not known: what a command's check of its line is asked against as the line runs.
ScriptCheckState script_state_of_run();
// Makes the first of them run the check before a run's first write.
void install_script_check();

struct RefusedLine {
  ScriptCommand line;
  StepRefusal refusal;
};
// The first line of a command file's text that its command would refuse, the file run from its
// start with the start-up enables and a part whose contents are not known; PT's value is taken as
// one measured by the run. For a check of a command file before it is written (fwrescue), which
// may approximate a module that only the part's RAM tells.
std::optional<RefusedLine> script_text_refusal(const std::string& text,
                                               std::function<void(const ShortText& algorithm_file)> approximate_module = {});

}  // namespace vx::programmer
