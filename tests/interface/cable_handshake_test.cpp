/*
 * These tests check the parallel-cable handshake and host port access. FixedStatusPorts swaps in a
 * platform port set whose status never changes and counts status reads. SimulatedCable supplies
 * the simulated cable, PCI card, pod and clock the other tests run against. The tests check that
 * the host's nibble decode table matches the simulator's encoding, and which ports and classes
 * port_in and port_out touch. Counted waits and timed waits are checked for their time-outs,
 * polling, sleeping and cancel. Commands travel through both the cable and the PCI card, with
 * traces, faults, and a reset that revives a failed link.
 */
#include "interface/cable_handshake.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/run_waits.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"
#include "support/simulated_cable.h"
#include "tests/interface/await_noting_clock.h"

namespace vx {
namespace {

using test::SimulatedCable;

// A port whose status never changes: counts the polls the host makes.
class FixedStatusPorts final : public platform::ParallelPortSet {
 public:
  // Every port opened from this set reads the same status_ and shares one control value, so the
  // test can count polls and inspect control writes.
  explicit FixedStatusPorts(std::uint8_t status) : status_(status) {}

  // Reports a single port at 0x278.
  std::optional<std::vector<std::uint16_t>> base_addresses() override { return std::vector<std::uint16_t>{0x278}; }
  std::unique_ptr<platform::ParallelPort> open(std::uint16_t) override { return std::make_unique<Port>(*this); }

  std::uint8_t status_;
  std::uint8_t control = 0;
  std::uint32_t status_reads = 0;

 private:
  class Port final : public platform::ParallelPort {
   public:
    explicit Port(FixedStatusPorts& ports) : ports_(ports) {}
    // Control returns the last value written. Status counts the read and returns the fixed value.
    // Any other register reads 0.
    std::uint8_t read(platform::PortRegister reg) override {
      if (reg == platform::PortRegister::control) return ports_.control;
      if (reg == platform::PortRegister::status) ++ports_.status_reads;
      return reg == platform::PortRegister::status ? ports_.status_ : 0;
    }
    // Writes to other registers are dropped.
    void write(platform::PortRegister reg, std::uint8_t value) override {
      if (reg == platform::PortRegister::control) ports_.control = value;
    }

   private:
    FixedStatusPorts& ports_;
  };
};

TEST(NibbleDecodeTable, KnownEntriesAndOneByteForEveryPair) {
  const auto& table = nibble_decode_table();
  EXPECT_EQ(table[0x00], 0xC0);
  EXPECT_EQ(table[0x01], 0xC4);
  EXPECT_EQ(table[0x80], 0x40);
  EXPECT_EQ(table[0xFF], 0x3F);
  // 256 distinct values in 256 entries means every byte value decodes from exactly one index.
  EXPECT_EQ(std::set<std::uint8_t>(table.begin(), table.end()).size(), 256u);
}

TEST(NibbleDecodeTable, SimulatedCableEncodesEveryByteTheHostDecodes) {
  // Traced: 0xC0 encodes as (0, 0), the host's index is 0 | 0 = 0, and table[0] is 0xC0 as checked
  // above.
  EXPECT_EQ(sim::encode_reply_byte(0xC0), std::make_pair(std::uint8_t{0}, std::uint8_t{0}));
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto [first, second] = sim::encode_reply_byte(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(first & 0x0F, 0);
    EXPECT_EQ(second & 0x0F, 0);
    // Both halves keep their low nibbles zero, so first | second >> 4 packs them into one index.
    EXPECT_EQ(nibble_decode_table()[first | (second >> 4)], byte);
  }
}

TEST(PortAccess, LowPortsAndOtherClassesAreNeverTouched) {
  SimulatedCable sim;
  FixedStatusPorts ports(0x5A);
  platform::install_parallel_ports(&ports);
  port_state().port_kind = PortState::kind_parallel;
  struct Case {
    std::uint8_t interface_class;
    std::uint16_t port;
    std::uint8_t read;
    std::uint32_t status_reads;
  };
  // Class 0 reads status 0x5A from 0x279 with one status read. Ports 0x40 and 0x00 read 0xFF
  // without touching the port. Classes 1 and 2 read 0 without touching it.
  const Case cases[] = {{0, 0x279, 0x5A, 1}, {0, 0x40, 0xFF, 0}, {0, 0x00, 0xFF, 0}, {1, 0x279, 0, 0}, {2, 0x279, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.interface_class} << " " << c.port);
    ports.status_reads = 0;
    link_state().interface_class = static_cast<InterfaceClass>(c.interface_class);
    EXPECT_EQ(port_in(c.port), c.read);
    EXPECT_EQ(ports.status_reads, c.status_reads);
  }
  link_state().interface_class = InterfaceClass::usb_interface;
  // A control write under the USB class leaves the port alone; under the parallel class it lands.
  port_out(0x27A, 6);
  EXPECT_EQ(ports.control, 0);
  link_state().interface_class = InterfaceClass::parallel_cable;
  port_out(0x27A, 6);
  EXPECT_EQ(ports.control, 6);
  // Uninstalled because `ports` is about to be destroyed.
  platform::install_parallel_ports(nullptr);
}

TEST(PortAccess, PciCardKeepsControlWritesAndForwardsDataWrites) {
  SimulatedCable sim;
  ASSERT_EQ(vxdrv_open(1), vxdrv::success);
  port_state().port_kind = PortState::kind_pci_card;
  set_port_addresses(0x100);
  const std::uint32_t region4 = sim::SimPciCardDriver::region_address(1, 4);
  // Zeroes the card's region 4 word before any port access.
  sim.cards.write_word(region4, 0);

  EXPECT_EQ(port_in(0x100), 0xFF);
  EXPECT_EQ(port_in(0x102), 0xFF);
  // A control write is kept for reading back but leaves the shadow at 0xFFFF.
  port_out(0x102, 0x06);
  EXPECT_EQ(port_in(0x102), 0x06);
  EXPECT_EQ(port_state().pci_card_shadow, 0xFFFFu);
  // A data write goes into the low byte of the shadow: 0xFFFF becomes 0xFF42.
  port_out(0x100, 0x42);
  EXPECT_EQ(port_in(0x100), 0x42);
  EXPECT_EQ(port_state().pci_card_shadow, 0xFF42u);
  // A write to 0x103 is dropped, leaving both the read and the shadow unchanged.
  port_out(0x103, 0x11);
  EXPECT_EQ(port_in(0x103), 0xFF);
  EXPECT_EQ(port_state().pci_card_shadow, 0xFF42u);
}

TEST(CountedWait, NeverAcknowledgingCableFailsWithTheStepNamedByTheControlRegister) {
  struct Case {
    bool reset_first;
    std::uint8_t control;
    const char* trace;
  };
  // With control written as 6 the failure traces TIMEOUT3. Without the write, the value left after
  // opening, 7, gives TIMEOUT2.
  const Case cases[] = {{false, 6, "TIMEOUT3"}, {true, 7, "TIMEOUT2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    SimulatedCable sim;
    sim.cable.set_silent(true);
    link_state().interface_class = InterfaceClass::parallel_cable;
    sim.open_parallel();
    if (!c.reset_first) port_out(SimulatedCable::lpt_base + 2, c.control);
    // Tracing starts after setup so that the trace holds only the failing send.
    sim.record_trace();
    const std::int64_t start = elapsed_microseconds();
    SEND8_revB(0x12);
    const std::int64_t took = elapsed_microseconds() - start;
    EXPECT_EQ(link_state().link_status, 0);
    EXPECT_TRUE(SimulatedCable::traced(c.trace));
    // About 4,900 steps of 10 us plus the fast polls.
    EXPECT_GT(took, 49'000);
    EXPECT_LT(took, 150'000);
  }
}

// Polls spin through the wait's first millisecond, then sleep a step each, counting the
// microseconds slept: the time-out stays a microsecond a count, and costs a few hundred polls.
TEST(CountedWait, PollsFastThroughItsFirstMillisecondThenSleeps) {
  SimulatedCable sim;
  // A status of zero is never an acknowledgement, so the wait runs to its full time-out.
  FixedStatusPorts ports(0x00);
  platform::install_parallel_ports(&ports);
  link_state().interface_class = InterfaceClass::parallel_cable;
  set_port_addresses(0x278);
  ports.control = 6;
  const std::int64_t start = elapsed_microseconds();
  test::AwaitNotingClock noting(sim.clock);
  SEND8_revB(0x12);
  const std::int64_t took = elapsed_microseconds() - start;
  EXPECT_EQ(link_state().link_status, 0);
  // The wait lasts at least reload_start microseconds and ends within 2 ms after it. It does so
  // with under 1500 status reads and over 250 sleeps.
  EXPECT_GE(took, std::int64_t{LinkState::reload_start});
  EXPECT_LT(took, std::int64_t{LinkState::reload_start} + 2'000);
  EXPECT_LT(ports.status_reads, 1'500u);
  EXPECT_GT(noting.sleeps.size(), 250u);
  platform::install_parallel_ports(nullptr);
}

// A cancel cuts a handshake a slice into its own time where the run may end, and leaves the link
// failed as the handshake's time-out does.
TEST(CountedWait, ACancelCutsAHandshakeAndFailsTheLinkAsItsTimeOutDoes) {
  SimulatedCable sim;
  sim.cable.set_silent(true);
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  const test::ScopedStatusOutput status;
  ws::reset_application();
  // Headless mode and both run flags are set before the send, so the first slice of the handshake
  // sees the cancel.
  ws::set_headless(true);
  run_state().waits_take_cancel = true;
  run_state().abort_flag = true;
  const std::int64_t start = elapsed_microseconds();
  EXPECT_THROW(SEND8_revB(0x12), CommandException);
  EXPECT_LT(elapsed_microseconds() - start, 20'000);
  EXPECT_EQ(link_state().link_status, 0);
  EXPECT_EQ(status.lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
  // Resets the application again so that the headless and cancel state does not reach later tests.
  ws::reset_application();
}

TEST(CountedWait, AbsentPortFailsInsteadOfWaitingForTheControlRegister) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  // No port is opened at this address, so the send must fail instead of running the 1250 ms wait.
  set_port_addresses(0x3BC);
  SEND_CMD_revB(0x12, 1250);
  EXPECT_EQ(link_state().link_status, 0);
}

TEST(TimedWait, SlowCommandWithinItsTimeOutSucceeds) {
  SimulatedCable sim;
  sim.pod.keep_wire_log(true);
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  sim.cable.set_command_time_us(2'000'000);
  const std::int64_t start = elapsed_microseconds();
  // The command takes 2 s against a 3000 ms time-out, so it succeeds. Its one reply word must
  // equal the pod's memory word at 0x0100.
  const std::vector<std::uint16_t> words = SimulatedCable::command({4, 0x01, 0x00, 2}, 1, 3000);
  EXPECT_NE(link_state().link_status, 0);
  EXPECT_GE(elapsed_microseconds() - start, 2'000'000);
  ASSERT_EQ(sim.pod.wire_log().size(), 1u);
  EXPECT_EQ(words, std::vector<std::uint16_t>{sim.pod.memory().word(0x0100)});
}

// A command the interface works on for seconds is never cut: the watchdog waits for its
// acknowledgement, and stops waiting once it has come.
TEST(TimedWait, ASlowCommandKeepsTheWatchdogWaitingUntilItIsAcknowledged) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  sim.cable.set_command_time_us(2'000'000);
  test::AwaitNotingClock noting(sim.clock);
  SimulatedCable::command({7, 3, 8}, 0, 3000);
  EXPECT_NE(link_state().link_status, 0);
  // A 2 s command runs long enough for the wait to move from polling to sleeping.
  EXPECT_TRUE(noting.awaited_in_sleep()) << "the wait sleeps once it has lasted";
  EXPECT_FALSE(interface_answer_awaited());
}

TEST(TimedWait, CommandBeyondItsTimeOutFailsSoonAfterIt) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  sim.cable.set_command_time_us(10'000'000);
  const std::int64_t start = elapsed_microseconds();
  // A 10 s command against 1250 ms must fail between 1.25 s and 1.5 s after the start.
  SimulatedCable::command({7, 3, 8}, 0, 1250);
  const std::int64_t took = elapsed_microseconds() - start;
  EXPECT_EQ(link_state().link_status, 0);
  EXPECT_GT(took, 1'250'000);
  EXPECT_LT(took, 1'500'000);
}

struct CommandCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Number of reply words to read after the command.
  std::size_t words;
};

// Writes 0x1234 and 0xC0C0 into interface memory, then reads them back.
const std::vector<CommandCase> command_cases = {
    {"write word, 5 bytes", {2, 0x01, 0x00, 0x12, 0x34}, 0},
    {"write word of zero nibble pairs", {2, 0x01, 0x02, 0xC0, 0xC0}, 0},
    {"target type, 3 bytes", {7, 3, 8}, 0},
    {"read two words, 4 bytes", {4, 0x01, 0x00, 4}, 2},
    {"read one word, 4 bytes", {4, 0x01, 0x00, 2}, 1},
    {"one byte with a reply", {0xE4}, 1},
    {"two bytes, no reply", {0x49, 0x00}, 0},
};

// The cases run in order: both words are written before the reads, so the two-word read returns
// 0x1234 then 0xC0C0. Each case must reach the pod exactly as listed.
void run_commands(SimulatedCable& sim) {
  sim.pod.keep_wire_log(true);
  std::vector<std::vector<std::uint16_t>> replies;
  for (const CommandCase& c : command_cases) {
    SCOPED_TRACE(c.name);
    replies.push_back(SimulatedCable::command(c.bytes, c.words));
    EXPECT_NE(link_state().link_status, 0);
  }
  ASSERT_EQ(sim.pod.wire_log().size(), command_cases.size());
  for (std::size_t i = 0; i < command_cases.size(); ++i) {
    EXPECT_EQ(sim.pod.wire_log()[i].command, command_cases[i].bytes) << command_cases[i].name;
  }
  EXPECT_EQ(sim.pod.target_type(), 8);
  // Index 3 is the two-word read and index 4 the one-word read.
  EXPECT_EQ(replies[3], (std::vector<std::uint16_t>{0x1234, 0xC0C0}));
  EXPECT_EQ(replies[4], (std::vector<std::uint16_t>{0x1234}));
  EXPECT_EQ(sim.pod.violations(), std::vector<std::string>{});
}

TEST(CableCommands, TravelThroughTheHandshakeAndBack) {
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow mode" : "fast");
    SimulatedCable sim;
    link_state().interface_class = InterfaceClass::parallel_cable;
    sim.open_parallel();
    // Both handshake speeds must carry the same commands, one cable command per case.
    cable_handshake().slow_mode = slow;
    run_commands(sim);
    EXPECT_EQ(sim.cable.commands(), command_cases.size());
  }
}

TEST(CableCommands, TravelThroughThePciCard) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_pci_card();
  run_commands(sim);
  // The same command list must pass through the PCI card path, counted by the card.
  EXPECT_EQ(sim.card.commands(), command_cases.size());
}

TEST(CableCommands, ControlRegisterAlternatesWithEachOrdinaryByte) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  const std::uint16_t control = SimulatedCable::lpt_base + 2;
  // Ordinary bytes flip control between 6 and 7: 2 leaves 6, 0x01 leaves 7, 0x00 leaves 6.
  SEND8_revB(2);
  EXPECT_EQ(port_in(control), 6);
  SEND8_revB(0x01);
  EXPECT_EQ(port_in(control), 7);
  SEND8_revB(0x00);
  EXPECT_EQ(port_in(control), 6);
  SEND8_revB(0x55);
  SEND_CMD_revB(0xAA, 1250);
  EXPECT_EQ(port_in(control), 7);
  EXPECT_NE(link_state().link_status, 0);
}

TEST(CableCommands, TracesNameBytesAndResult) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  SimulatedCable::command({2, 0x01, 0x00, 0xAB, 0xCD}, 0);
  // Only the second command is traced, so the result line shows 0xABCD written by the first.
  sim.record_trace();
  SimulatedCable::command({4, 0x01, 0x00, 2}, 1);
  const std::vector<std::string>& lines = SimulatedCable::trace_lines();
  // Six lines for one read: the three data bytes, the command byte, the receive and the result.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find("(HC=$FFxx/HE=$FFxx)SEND8_revB(0x04)"), std::string::npos);
  EXPECT_NE(lines[3].find("SEND_CMD_revB(0x02)"), std::string::npos);
  EXPECT_NE(lines[4].find("RECV16_RevB"), std::string::npos);
  EXPECT_NE(lines[5].find("Result = (0xABCD)"), std::string::npos);
}

TEST(CableFailures, InterfaceFaultsFailTheLinkAndLaterCallsDoNothing) {
  struct Case {
    sim::PodFault fault;
    std::vector<std::uint8_t> bytes;
    std::size_t words;
  };
  const Case cases[] = {
      {sim::PodFault::no_ack, {7, 3, 8}, 0},
      {sim::PodFault::wrong_ack, {4, 0x01, 0x00, 2}, 1},
      {sim::PodFault::short_reply, {4, 0x01, 0x00, 2}, 1},
  };
  // Each fault is tried on both paths with a fresh simulation each time.
  for (const bool pci : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (pci ? "card " : "cable ") << int(c.fault));
      SimulatedCable sim;
      sim.pod.keep_wire_log(true);
      link_state().interface_class = InterfaceClass::parallel_cable;
      if (pci) {
        sim.open_pci_card();
      } else {
        sim.open_parallel();
      }
      sim.pod.inject(c.fault);
      SimulatedCable::command(c.bytes, c.words);
      EXPECT_EQ(link_state().link_status, 0);
      // A second command on the failed link never reaches the pod, so only the first command is on
      // the wire.
      SimulatedCable::command({7, 3, 8}, 0);
      EXPECT_EQ(sim.pod.wire_log().size(), 1u);
    }
  }
}

TEST(CableFailures, ResetRevivesTheCableAfterAFailure) {
  SimulatedCable sim;
  link_state().interface_class = InterfaceClass::parallel_cable;
  sim.open_parallel();
  sim.pod.inject(sim::PodFault::no_ack);
  SimulatedCable::command({7, 3, 8}, 0);
  ASSERT_EQ(link_state().link_status, 0);
  // After the reset, a write then a read round-trips 0x1234 and leaves the link good.
  sim.reset_cable();
  SimulatedCable::command({2, 0x01, 0x00, 0x12, 0x34}, 0);
  EXPECT_EQ(SimulatedCable::command({4, 0x01, 0x00, 2}, 1), std::vector<std::uint16_t>{0x1234});
  EXPECT_NE(link_state().link_status, 0);
}

}  // namespace
}  // namespace vx
