#pragma once

namespace vx::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with one of
// them closed would otherwise give it to the first file it opens, and its status lines or its
// input would go to that file. Then notes every descriptor open at that point as one the caller
// gave. Called first thing in main.
void open_closed_standard_descriptors();

// True when the program opened `fd` itself (its lock, its signal pipe): not one its caller gave it.
// Before open_closed_standard_descriptors every descriptor counts as given.
bool opened_by_program(int fd);

}  // namespace vx::platform
