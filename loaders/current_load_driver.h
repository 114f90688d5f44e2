#pragma once

#include "loaders/load_driver.h"

// The loader's one driver: its format modules and the load trace. The programmer's engine is
// handed it in its run and never reaches it here.
namespace vx::loaders {

LoadDriver& load_driver();
// Closes the test trace and returns to the state before start-up.
void reset_load_driver();

}  // namespace vx::loaders
