#pragma once

#include <functional>

#include "foundation/run_control.h"

// From the start of an erase on the part until its preserved ranges are written back, nothing
// but a kill ends the run: signals and window closes wait, each a cancel of the erase, and a
// script that ends on the way names what was not written back.
namespace vx::programmer {

class EraseHold {
 public:
  // `not_written_back` writes a line for each preserved range still to be written back.
  explicit EraseHold(std::function<void()> not_written_back);
  ~EraseHold();
  EraseHold(const EraseHold&) = delete;
  EraseHold& operator=(const EraseHold&) = delete;

 private:
  SignalEndingHold signals_;
  HaltNote note_;
};

// True while an erase holds: the close cancels the erase and is asked again when the hold ends.
bool hold_close_during_erase();

}  // namespace vx::programmer
