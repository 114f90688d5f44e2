#pragma once

namespace vx::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with one of
// them closed would otherwise give it to the first file it opens, and its status lines or its
// input would go to that file. Called first thing in main.
void open_closed_standard_descriptors();

}  // namespace vx::platform
