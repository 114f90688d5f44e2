#pragma once

#include <cstdint>
#include <optional>

// Before a command erases the part, the commands of the script after it are checked, each by its
// own check, against the object file, serial file, module and settings it will have when it runs:
// a script that would stop after the erase stops before it, and the part keeps what it held.
namespace vx::programmer {

// The object addresses a range erase (EB, EW) leaves blank; the pages it touches may reach further.
struct ErasedRange {
  std::int32_t low = 0;
  std::int64_t high = 0;
};

// Ends the script with the first later command's refusal: its line and its result (the command
// loop's own refusal of the line among them: a command the algorithm does not enable, a line cut
// inside its parameters). Stops at the commands after which the module changes (CM, RE, GO) and
// at QU. A file that the script writes
// after this command (UM, UR) is checked when its command runs. Without a range the erase leaves
// the whole module blank (a user routine's erase is taken so as well); after a range erase, a byte
// outside it that no later command writes is left to the command that meets it (PT's trim
// locations): the look-ahead touches no target.
void refuse_erase_before_refused_steps(std::optional<ErasedRange> range_erase = std::nullopt);

}  // namespace vx::programmer
