#pragma once

// The update of a stand-alone programmer through its link: the plain image
// with its length and CRC trailer, or the staged update (kernels, the check
// of the manufacturing image, the upgrade image in sections with its table),
// then the FPGA design when the programmer holds a newer one.
namespace vx::fwupdate {

// From the identity check to the FPGA step. Every file is loaded and checked
// before the first erase. False after a failed step, whose lines stay shown;
// the caller runs the failure ending.
// With `UpdateDecision::logic_only` only the FPGA step runs.
bool update_programmer_firmware();
// The programmer answers with one of its model's kernel versions: it may run its kernel, not a
// firmware (a trace interface never counts).
bool programmer_runs_kernel();
// The programmer holds a newer FPGA design ready than the one it runs.
bool programmer_logic_due();

}  // namespace vx::fwupdate
