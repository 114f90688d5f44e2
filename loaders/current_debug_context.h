#pragma once

#include "loaders/debug_context.h"

// The loader's one image: the context in force, which every routine of the loaders works on. The
// programmer's engine is handed it in its run and never reaches it here.
namespace vx::loaders {

LoaderContext& current_debug_context();

}  // namespace vx::loaders
