#pragma once

namespace vx::test {

// How a script that ran after a failed update ends, before its "ERROR 1 during script!".
inline constexpr const char* update_failed_line =
    "Error - The interface firmware update failed; the script ran on the firmware the interface had.\n";

}  // namespace vx::test
