/*
 * Holds the shared port counts and restores them to defaults.
 */
#include "interface/port_counts.h"

namespace vx {
namespace {

PortCounts port_count_state;

}  // namespace

PortCounts& port_counts() { return port_count_state; }

void reset_port_counts() { port_count_state = PortCounts{}; }

}  // namespace vx
