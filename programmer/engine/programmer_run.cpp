/*
 * Keeps one ProgrammerRun for the process; reset_programmer_run replaces it with a default one.
 */
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

ProgrammerRun current_run;

}  // namespace

ProgrammerRun& programmer_run() { return current_run; }

void reset_programmer_run() { current_run = ProgrammerRun{}; }

}  // namespace vx::programmer
