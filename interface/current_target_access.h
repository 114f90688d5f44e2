#pragma once

#include "interface/target_operations.h"

// The link's one target: its block sizes, the cached security answer and the register model that
// PUT_CPU_THINGS and GET_CPU_THINGS carry. The programmer's engine is handed it in its run and
// never reaches it here.
namespace vx {

TargetAccess& target_access();
void reset_target_access();
TMCURegisters& mcu_registers();

}  // namespace vx
