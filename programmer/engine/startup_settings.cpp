/*
 * Holds the process-wide StartupSettings; reset_startup_settings puts every field back to its
 * default.
 */
#include "programmer/engine/startup_settings.h"

namespace vx::programmer {
namespace {

StartupSettings startup_state;

}  // namespace

StartupSettings& startup_settings() { return startup_state; }

void reset_startup_settings() { startup_state = StartupSettings{}; }

}  // namespace vx::programmer
