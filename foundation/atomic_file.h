#pragma once

#include "platform/atomic_file.h"

namespace vx {

// The settings files are replaced as the registry store is.
using platform::replace_file_atomically;

}  // namespace vx
