#pragma once

#include <string>
#include <vector>

// A copy started while another runs does nothing of its command line: it brings the first copy
// to the front and ends. What it was asked for and left undone decides how it ends.
namespace vx::programmer {

// What the command line asked for beyond bringing the first copy to the front: its command file
// (a named one, or quill.cfg beside the program), a port list, a log, help, or any word but those
// that only set up a run (NOSCAN, HIDEAPP, "?", "!", "V", /NCL08, PORT=, INTERFACE=, a port word).
// Empty when there is nothing: such a copy ends 0, any other with 94 and one line of these.
std::vector<std::string> left_undone_by_second_copy();

// What the first copy's window says of such a copy: that its run was not run and what it left
// undone, so the lines of the run already started, finished or still going, are not taken for
// it. Empty when it left nothing undone.
std::string refused_run_note(const std::vector<std::string>& undone);

}  // namespace vx::programmer
