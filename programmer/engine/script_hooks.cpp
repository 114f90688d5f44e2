/*
 * Stores one process-wide ScriptHooks copy; every pointer stays null until install_script_hooks
 * replaces it.
 */
#include "programmer/engine/script_hooks.h"

namespace vx::programmer {
namespace {

ScriptHooks installed_hooks;

}  // namespace

const ScriptHooks& script_hooks() { return installed_hooks; }

void install_script_hooks(const ScriptHooks& hooks) { installed_hooks = hooks; }

}  // namespace vx::programmer
