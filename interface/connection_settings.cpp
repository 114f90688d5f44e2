/*
 * Holds the program's one ConnectionSettings value; the reset restores its default-constructed
 * start values.
 */
#include "interface/connection_settings.h"

namespace vx {
namespace {

ConnectionSettings connection_settings_state;

}  // namespace

ConnectionSettings& connection_settings() { return connection_settings_state; }

void reset_connection_settings() { connection_settings_state = ConnectionSettings{}; }

}  // namespace vx
