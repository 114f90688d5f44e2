/*
 * Keeps one copy of the installed hooks; every pointer is null until install_startup_hooks copies
 * a set in.
 */
#include "programmer/windows/startup_hooks.h"

namespace vx::programmer {
namespace {

StartupHooks installed_startup_hooks;

}  // namespace

const StartupHooks& startup_hooks() { return installed_startup_hooks; }

void install_startup_hooks(const StartupHooks& hooks) { installed_startup_hooks = hooks; }

}  // namespace vx::programmer
