/*
 * Tests of the pod's line, pin, reset and sync commands against an HCS08 test target. Each test
 * builds a Pod with a given firmware version and checks how replies change shape or content
 * between firmware generations. words() turns each reply into 16-bit values for comparison. One
 * test puts the pod under a stand-alone programmer whose firmware version takes over.
 */
#include <gtest/gtest.h>

#include "hcs08_target.h"
#include "pod_firmware.h"
#include "sim/pod/pod.h"
#include "sim/programmer/sim_programmer.h"
#include "sim/sim_clock.h"

namespace vx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::firmware;

// Skips the ack in reply[0] and pairs the remaining bytes big-endian, dropping a trailing odd
// byte. For example, {ack, 0x01, 0x02} gives {0x0102}, and a reply of only the ack gives no words.
std::vector<std::uint16_t> words(const Bytes& reply) {
  std::vector<std::uint16_t> result;
  for (std::size_t i = 1; i + 1 < reply.size(); i += 2) result.push_back(static_cast<std::uint16_t>(reply[i] << 8 | reply[i + 1]));
  return result;
}

// Firmware 3.25 answers one word: the sync pulse in 625,000 ps units, rounded by adding half a
// unit. Firmware 3.30 answers five words. The first two hold the 24,000,000 Hz count rate,
// followed by the start count and the end count. In the last word, the top bit flags wraps and
// bits 8–14 hold their number less one, so the end gains 0x10000 for each wrap.
TEST(PodLines, SyncAnswersInTheFormOfTheRunningFirmware) {
  SimClock clock;
  test::Target target;
  const std::uint64_t pulse_ps = target.mcu.sync_pulse_ps();
  {
    Pod pod(firmware("3.25"), &target.mcu, &clock);
    const std::vector<std::uint16_t> reply = words(pod.execute(Bytes{7, 1, 0x68, 0x2A}));
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0], (pulse_ps + 312'500) / 625'000) << "5/8 us units";
  }
  {
    Pod pod(firmware("3.30"), &target.mcu, &clock);
    clock.advance_nanoseconds(2'730'000);  // the free-running count is somewhere in its range
    const std::vector<std::uint16_t> reply = words(pod.execute(Bytes{7, 1, 0x68, 0x2A}));
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(std::uint32_t{reply[0]} << 16 | reply[1], 24'000'000u);
    std::uint64_t end = reply[3];
    if ((reply[4] & 0x8000) != 0) end += 0x10000 * (1 + ((reply[4] >> 8) & 0x7F));
    // At 24 MHz there are 24 counts per 1,000,000 ps.
    EXPECT_EQ(end - reply[2], pulse_ps * 24 / 1'000'000);
  }
}

// A stand-alone programmer's firmware answers the interface commands: whatever the pod was built
// as, it takes the programmer's running version, and the host sends no command offset there.
TEST(PodLines, AProgrammersPodAnswersAsTheProgrammersFirmware) {
  SimClock clock;
  test::Target target;
  const Bytes sync = {7, 1, 0x00, 0x0A}, block_read = {7, 5, 0x00, 0x80, 0x00, 0x02}, version = {7, 14};
  struct Case {
    const char* version;
    std::size_t sync_words;
    bool blocks;
  };
  // Firmware 2.14 answers a one-word sync, but its block read needs a newer firmware. That read
  // gives no data and logs the single violation, while 3.25 and 8.20 answer it without one.
  for (const Case c : {Case{"2.14", 1, false}, Case{"3.25", 1, true}, Case{"8.20", 5, true}}) {
    SCOPED_TRACE(c.version);
    Pod pod(PodConfig{}, &target.mcu, &clock);
    SimProgrammerConfig config;
    config.version = c.version;
    SimProgrammer programmer(config, &pod);
    EXPECT_EQ(firmware_version_text(pod.running_version()), c.version);
    EXPECT_EQ(words(pod.execute(sync)).size(), c.sync_words);
    EXPECT_EQ(words(pod.execute(block_read)).size(), c.blocks ? 1u : 0u);
    const std::vector<std::uint16_t> text = words(pod.execute(version));
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0], c.version[0] << 8 | '.');
    EXPECT_EQ(pod.violations().size(), c.blocks ? 0u : 1u);
  }
  // The pod follows the image the programmer starts after an update.
  Pod pod(PodConfig{}, &target.mcu, &clock);
  SimProgrammer programmer(SimProgrammerConfig{}, &pod);
  SimProgrammerConfig updated;
  updated.version = "8.20";
  // Restoring a state saved by a programmer built with 8.20 switches the running image, and the
  // pod follows.
  ASSERT_TRUE(programmer.restore_state(SimProgrammer(updated, nullptr).saved_state()));
  EXPECT_EQ(firmware_version_text(pod.running_version()), "8.20");
}

// With the target dead, firmware 3.x ends the sync reply with 0 and 5.x ends it with 0xFFFF.
TEST(PodLines, ADeadTargetGivesTheErrorWordOrNoCount) {
  test::Target target;
  for (const char* version : {"3.25", "5.12"}) {
    Pod pod(firmware(version), &target.mcu, nullptr);
    pod.set_target_dead(true);
    const std::vector<std::uint16_t> reply = words(pod.execute(Bytes{7, 1, 0x68, 0x2A}));
    EXPECT_EQ(reply.back(), version[0] == '3' ? 0 : 0xFFFF);
  }
}

// Sequence: drive BKGD low (7,7,0), cut target power (7,34), and check that the supply and pin
// reads fall to 0. Power back on with supply 2 (7,35,0x02), so that the part comes up in
// background mode. Then clear the reset latch (7,9), release BKGD (7,7,255), and switch the board
// supply off and on (7,32/7,33).
TEST(PodLines, PinsPowerAndTheResetLatch) {
  test::Target target;
  Pod pod(firmware("5.12"), &target.mcu, nullptr);
  EXPECT_EQ(words(pod.execute(Bytes{7, 2})), std::vector<std::uint16_t>{84 << 8}) << "half of 3.3 V's code";
  EXPECT_EQ(words(pod.execute(Bytes{7, 6})), std::vector<std::uint16_t>{0x80});

  pod.execute(Bytes{7, 7, 0});
  EXPECT_TRUE(pod.bkgd_low());
  pod.execute(Bytes{7, 34});
  EXPECT_FALSE(target.mcu.powered());
  EXPECT_EQ(words(pod.execute(Bytes{7, 2})), std::vector<std::uint16_t>{0});
  EXPECT_EQ(words(pod.execute(Bytes{7, 6})), std::vector<std::uint16_t>{0});
  pod.execute(Bytes{7, 35, 0x02});
  EXPECT_TRUE(target.mcu.powered());
  EXPECT_EQ(target.mcu.state(), RunState::Background) << "powered up with BKGD held low";
  EXPECT_EQ(pod.supply_selection(), 0x02);
  EXPECT_EQ(words(pod.execute(Bytes{7, 6})), std::vector<std::uint16_t>{0xC0});
  pod.execute(Bytes{7, 9});
  EXPECT_FALSE(pod.reset_latch());
  pod.execute(Bytes{7, 7, 255});
  EXPECT_FALSE(pod.bkgd_low());

  pod.execute(Bytes{7, 32});
  EXPECT_FALSE(pod.board_supply_on());
  pod.execute(Bytes{7, 33});
  EXPECT_TRUE(pod.board_supply_on());
  EXPECT_TRUE(pod.violations().empty());
}

TEST(PodLines, OlderFirmwareUsesInterfaceMemoryForThePins) {
  test::Target target;
  Pod pod(firmware("3.25"), &target.mcu, nullptr);
  // The voltage code under 3.25 is twice that of 5.12 for the same supply.
  EXPECT_EQ(words(pod.execute(Bytes{7, 2})), std::vector<std::uint16_t>{168 << 8});
  // Firmware 3.x has no pin sub-command, so the pins are set by writing the interface word at
  // 0x00FE: 0xEFFF drives BKGD low and 0xFFFF releases it.
  pod.execute(Bytes{2, 0, 0xFE, 0xEF, 0xFF});
  EXPECT_TRUE(pod.bkgd_low());
  pod.execute(Bytes{1, 0, 4});  // a background reset sets the latch
  EXPECT_EQ(words(pod.execute(Bytes{4, 0, 111, 2})), std::vector<std::uint16_t>{0xA000});
  pod.execute(Bytes{2, 0, 0xFE, 0xCF, 0xFF});
  EXPECT_EQ(words(pod.execute(Bytes{4, 0, 111, 2})), std::vector<std::uint16_t>{0x8000});
  pod.execute(Bytes{2, 0, 0xFE, 0xFF, 0xFF});
  EXPECT_FALSE(pod.bkgd_low());
}

// 7,0 sets the speed divider and echoes it. A background reset (1,0,12) stops the running part and
// leaves the divider at 12. 7,19,0,50 resets the target and lets it run after a delay of at least
// 50 ms. 7,24,0,14 reenters background mode. That totals one target reset and two background
// resets.
TEST(PodLines, ResetsAndSpeed) {
  SimClock clock;
  test::Target target;
  Pod pod(firmware("5.12"), &target.mcu, &clock);
  EXPECT_EQ(words(pod.execute(Bytes{7, 0, 0x01, 0x02})), std::vector<std::uint16_t>{0x0102});
  EXPECT_EQ(pod.speed_divider(), 0x0102);

  pod.execute(Bytes{0x08});  // GO
  ASSERT_EQ(target.mcu.state(), RunState::Running);
  EXPECT_EQ(words(pod.execute(Bytes{1, 0, 12})), std::vector<std::uint16_t>{12});
  EXPECT_EQ(target.mcu.state(), RunState::Background);
  EXPECT_EQ(pod.speed_divider(), 12);

  const std::uint64_t before = clock.now_nanoseconds();
  EXPECT_EQ(pod.execute(Bytes{7, 19, 0, 50}), Bytes{Pod::ack});
  EXPECT_EQ(target.mcu.state(), RunState::Running) << "BKGD released: the part runs";
  EXPECT_GE(clock.now_nanoseconds() - before, 50'000'000u) << "the reset delay";
  EXPECT_EQ(words(pod.execute(Bytes{7, 24, 0, 14})), std::vector<std::uint16_t>{14});
  EXPECT_EQ(target.mcu.state(), RunState::Background);
  EXPECT_EQ(pod.target_resets(), 1u);
  EXPECT_EQ(pod.background_resets(), 2u);
  EXPECT_TRUE(pod.violations().empty());
}

TEST(PodLines, RebootCommandsOfTheUpdateEngine) {
  Pod pod(firmware("5.12"), nullptr, nullptr);
  EXPECT_EQ(words(pod.execute(Bytes{7, 14})), (std::vector<std::uint16_t>{('5' << 8) | '.', ('1' << 8) | '2'}));
  EXPECT_EQ(words(pod.execute(Bytes{7, 10, 0, 0, 2, 0x0F, 0xBF, 0xFE, 0, 0})), std::vector<std::uint16_t>{0});
  EXPECT_TRUE(pod.execute(Bytes{3, 0x1B, 0x30}).empty()) << "the interface restarts without answering";
  EXPECT_EQ(pod.running_version(), (FirmwareVersion{5, 2}));
  EXPECT_TRUE(pod.violations().empty());
}

}  // namespace
}  // namespace vx::sim
