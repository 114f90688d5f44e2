// What the S-record loading benchmarks share: a headless loader whose status lines go nowhere,
// and the best time of a few runs of one load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "foundation/status_output.h"
#include "loaders/load_driver.h"
#include "platform/clock.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"

namespace vx::test {

inline void start_headless_loading() {
  static RecordingListView view;
  status_output().view = &view;
  ws::set_headless(true);
  loaders::start_object_loading();
}

// A failed load ends the benchmark: its time would mean nothing.
inline double best_seconds_of(int runs, const std::function<bool()>& run) {
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    const std::uint64_t start = platform::clock().monotonic_microseconds();
    if (!run()) {
      std::fprintf(stderr, "load failed\n");
      std::exit(1);
    }
    const double seconds = static_cast<double>(platform::clock().monotonic_microseconds() - start) / 1e6;
    if (i == 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace vx::test
