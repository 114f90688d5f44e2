/*
 * Tests the connection manager's status refresh against a simulated FTDI target bench. One case
 * checks the status label and that a given command reached the pod's wire log. The other makes the
 * pod lose its link and checks that the refresh shows this without throwing. Both check that the
 * byte protocol's halt_on_failure is true afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interface/byte_protocol.h"
#include "programmer/windows/connection_manager.h"
#include "tests/interface/target_bench.h"

namespace vx::programmer {
namespace {

using target_testing::Medium;
using target_testing::TargetBench;

// Finds each command at or after the place where the previous one matched. The commands must
// therefore appear in the log in the given order, with any other records allowed between them. An
// empty command list returns true.
bool sent_in_order(const std::vector<sim::WireRecord>& log, const std::vector<std::vector<std::uint8_t>>& commands) {
  auto at = log.begin();
  for (const std::vector<std::uint8_t>& command : commands) {
    at = std::find_if(at, log.end(), [&](const sim::WireRecord& record) { return record.command == command; });
    if (at == log.end()) return false;
  }
  return true;
}

TEST(ConnectionManagerStatus, ShowsTheTargetStateAfterResettingTheInterface) {
  TargetBench bench(Medium::ftdi);
  Tconnectiondialog2 manager;
  // The log is switched on before RefreshStatus so that the traffic of the refresh is recorded.
  bench.pod().keep_wire_log(true);
  manager.RefreshStatus();
  EXPECT_EQ(manager.StatusLabel().caption(), "Target voltage 3.3 V, reset line running");
  EXPECT_TRUE(sent_in_order(bench.pod().wire_log(), {{7, 7, 0}})) << "BKGD driven low";
  EXPECT_TRUE(byte_protocol().halt_on_failure);
}

// A dead link is a state to show, not the end of the script; later exchanges halt again.
TEST(ConnectionManagerStatus, ALinkThatFailsIsShownAndHaltsComeBack) {
  TargetBench bench(Medium::ftdi);
  Tconnectiondialog2 manager;
  bench.pod().set_link_lost(true);
  EXPECT_NO_THROW(manager.RefreshStatus());
  EXPECT_EQ(manager.StatusLabel().caption(), "Interface not responding");
  EXPECT_TRUE(byte_protocol().halt_on_failure);
}

}  // namespace
}  // namespace vx::programmer
