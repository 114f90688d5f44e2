/*
 * Drives the pod's block write (7, 4) and block read (7, 5) against a target reached over
 * background debug. The address form carries an address one below the first byte and leaves HX
 * alone. The HX form starts one above HX, takes its data as the following execute call and leaves
 * HX on the last byte. The tests check where bytes land and what replies hold when reads fail or
 * hit unreadable, secured or silent targets. They also check which firmware versions and lengths
 * are accepted or logged as violations, and how much simulated time each byte costs.
 */
#include <gtest/gtest.h>

#include "hcs08_target.h"
#include "pod_firmware.h"
#include "sim/pod/pod.h"

namespace vx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::firmware;

Bytes counting(std::size_t count, std::uint8_t first) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Reads the simulated memory with peek rather than through the pod. The address is cut to 16 bits.
Bytes memory(Hcs08& mcu, std::uint32_t address, std::size_t count) {
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(mcu.peek(static_cast<std::uint16_t>(address + i)));
  return bytes;
}

class PodBlocks : public testing::Test {
 protected:
  Bytes ram(std::uint16_t address, std::size_t count) { return memory(target.mcu, address, count); }
  // HX is in the reply's second and third bytes, high byte first.
  std::uint16_t hx() {
    const Bytes reply = pod.execute(Bytes{0x6C});
    return static_cast<std::uint16_t>(reply.at(1) << 8 | reply.at(2));
  }

  test::Target target;
  SimClock clock;
  // Declared after target and clock, so both exist before the pod is given their addresses.
  Pod pod{firmware("5.12"), &target.mcu, &clock};
};

TEST_F(PodBlocks, AddressFormWritesAndReadsFromOneAboveTheAddressSent) {
  const Bytes data = counting(40, 0x30);
  // 0x4C sets HX to 0x1234, so the check below shows that the address form left it there.
  pod.execute(Bytes{0x4C, 0x12, 0x34});
  EXPECT_EQ(pod.execute(concat({7, 4, 0x00, 0xFF}, data)), Bytes{Pod::ack});
  EXPECT_EQ(ram(0x0100, 40), data);
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 40}), concat({Pod::ack}, data));
  // The address form leaves the CPU's registers alone.
  EXPECT_EQ(hx(), 0x1234);
  EXPECT_TRUE(pod.violations().empty());
}

// A block over the failing address, in either form, is acknowledged without its data; the
// blocks beside it read as usual.
TEST(PodFailingBlockRead, ABlockOverTheAddressComesBackWithoutData) {
  test::Target target;
  SimClock clock;
  PodConfig config = firmware("5.12");
  config.failing_block_read = 0x0110;
  Pod pod{config, &target.mcu, &clock};
  // 0x010F plus one is 0x0110, so this two-byte read covers the failing address. From 0x00FF, 0x12
  // bytes run to 0x0111 and cover it too, while 0x10 bytes stop at 0x010F and come back as the
  // acknowledge plus 16 bytes.
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x01, 0x0F, 0x00, 2}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 0x12}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 0x10}).size(), 17u);
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x01, 0x10, 0x00, 0x10}).size(), 17u);
  pod.execute(Bytes{0x4C, 0x01, 0x0F});
  // With HX at 0x010F the HX-form read covers 0x0110 and 0x0111 again. A single-byte read of
  // 0x0110 afterwards still gets its three-byte reply.
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 2}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{0xE0, 0x01, 0x10}).size(), 3u) << "the next command is answered";
}

// Unreadable addresses: a byte read of one and a block over one, in either form, are
// acknowledged without their data; the bytes beside them read as usual.
TEST(PodUnreadable, ReadsOfTheAddressesAloneOrInABlockComeBackWithoutData) {
  test::Target target;
  SimClock clock;
  PodConfig config = firmware("5.12");
  config.unreadable = std::pair<std::uint16_t, std::uint16_t>{0x0110, 0x0111};
  Pod pod{config, &target.mcu, &clock};
  target.mcu.poke(0x010F, 0x5A);
  target.mcu.poke(0x0112, 0x6B);
  // A byte read answers acknowledge, value, then 0, or the acknowledge alone for an address in the
  // inclusive unreadable range.
  EXPECT_EQ(pod.execute(Bytes{0xE0, 0x01, 0x10}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{0xE0, 0x01, 0x11}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{0xE0, 0x01, 0x0F}), (Bytes{Pod::ack, 0x5A, 0}));
  EXPECT_EQ(pod.execute(Bytes{0xE0, 0x01, 0x12}), (Bytes{Pod::ack, 0x6B, 0}));
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x01, 0x10, 0x00, 2}), Bytes{Pod::ack}) << "0111 and 0112";
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 0x12}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 0x10}).size(), 17u);
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x01, 0x11, 0x00, 0x10}).size(), 17u);
  // HX at 0x010E makes this HX-form read cover 0x010F and 0x0110.
  pod.execute(Bytes{0x4C, 0x01, 0x0E});
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 2}), Bytes{Pod::ack});
  EXPECT_EQ(pod.execute(Bytes{0xC0, 0x01, 0x10, 0x12}), Bytes{Pod::ack}) << "writes reach them";
  EXPECT_TRUE(pod.violations().empty());
}

TEST_F(PodBlocks, HxFormTakesTheAddressFromHxAndTheDataAsTheNextCommand) {
  // Data that looks like a command is still data.
  const Bytes data = {7, 4, 0xE0, 0x00, 0x90, 0x08};
  pod.execute(Bytes{0x4C, 0x01, 0x1F});
  EXPECT_EQ(pod.execute(Bytes{7, 4}), Bytes{Pod::ack});
  // The pod is waiting for data, so bytes beginning 7, 4 land at 0x0120, and HX ends at 0x011F
  // plus 6.
  EXPECT_EQ(pod.execute(data), Bytes{Pod::ack});
  EXPECT_EQ(ram(0x0120, data.size()), data);
  EXPECT_EQ(hx(), 0x0125);
  pod.execute(Bytes{0x4C, 0x01, 0x1F});
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 6}), concat({Pod::ack}, data));
  // A command after the data is a command again.
  EXPECT_EQ(pod.execute(Bytes{0xE0, 0x01, 0x20}), (Bytes{Pod::ack, 7, 0}));
  EXPECT_TRUE(pod.violations().empty());
}

TEST_F(PodBlocks, OddWritesNeedFirmwareFiveOddReadsNever) {
  struct Case {
    std::string version;
    Bytes command;
    bool written;
    const char* violation;
  };
  const Case cases[] = {
      {"5.12", {7, 4, 0x00, 0xFF, 1, 2, 3}, true, ""},
      {"4.10", {7, 4, 0x00, 0xFF, 1, 2, 3}, false, "[1,2,3] odd block of 3 bytes on firmware 4.10"},
      {"4.10", {7, 4, 0x00, 0xFF, 1, 2, 3, 4}, true, ""},
      {"5.12", {7, 4, 0x00, 0xFF}, false, "[7,4,0,255] block write without data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.violation);
    test::Target fresh;
    Pod version_pod(firmware(c.version), &fresh.mcu, nullptr);
    // Every case is acknowledged; only the byte at 0x0100, the first data byte, shows whether the
    // write happened.
    EXPECT_EQ(version_pod.execute(c.command), Bytes{Pod::ack});
    EXPECT_EQ(fresh.mcu.peek(0x0100) == 1, c.written);
    if (std::string(c.violation).empty()) {
      EXPECT_TRUE(version_pod.violations().empty());
    } else {
      EXPECT_EQ(version_pod.violations(), std::vector<std::string>{c.violation});
    }
  }
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 3}), Bytes{Pod::ack});
  EXPECT_EQ(pod.violations(), std::vector<std::string>{"[7,5,0,255,...] odd block read of 3 bytes"});
}

TEST_F(PodBlocks, BlockCommandsNeedFirmwareThreeTwenty) {
  test::Target fresh;
  Pod old(firmware("3.10"), &fresh.mcu, nullptr);
  EXPECT_EQ(old.execute(Bytes{7, 4, 0x00, 0xFF, 1, 2}), Bytes{Pod::ack});
  // Fresh RAM reads 0, so 0 here means that the block write was dropped even though it was
  // acknowledged.
  EXPECT_EQ(fresh.mcu.peek(0x0100), 0);
  EXPECT_EQ(old.violations(), std::vector<std::string>{"[7,4] needs firmware 3.20, running 3.10"});
}

TEST_F(PodBlocks, SecuredTargetReadsZerosAndKeepsItsRam) {
  test::Target secured(true);
  Pod secured_pod(firmware("5.12"), &secured.mcu, nullptr);
  secured.mcu.poke(0x0100, 0x55);
  secured_pod.execute(Bytes{7, 4, 0x00, 0xFF, 1, 2});
  EXPECT_EQ(secured.mcu.peek(0x0100), 0x55);
  // The secured target answers with zeros of the requested length, and the write changes nothing.
  EXPECT_EQ(secured_pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 2}), (Bytes{Pod::ack, 0, 0}));
}

TEST_F(PodBlocks, UnansweredReadsGiveJunkOfTheFullLength) {
  pod.set_target_dead(true);
  // Eight bytes are asked for and nine come back: the acknowledge plus eight bytes whose values
  // are not checked.
  const Bytes reply = pod.execute(Bytes{7, 5, 0x00, 0xFF, 0x00, 8});
  EXPECT_EQ(reply.size(), 9u);
  // A running target does not take the HX-stepping commands.
  pod.set_target_dead(false);
  target.start_at(0x0100);
  // Even while the target runs from 0x0100, a four-byte HX-form read answers with five bytes.
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x00, 4}).size(), 5u);
}

TEST_F(PodBlocks, EveryByteTakesItsTimeOnTheBackgroundLine) {
  // Sixteen bits on the line and the memory access; HX is read, set and put back once a block.
  const std::uint64_t hz = target.mcu.bdc_clock_hz();
  // Worked numbers: with a 1 MHz clock, per_byte is 272000 ns and per_hx_command is 384000 ns, so
  // a 16-byte address-form write takes 3 * 384000 + 16 * 272000 = 5504000 ns.
  const std::uint64_t per_byte = 272 * 1'000'000'000ull / hz;
  const std::uint64_t per_hx_command = 24 * 16 * 1'000'000'000ull / hz;
  for (const std::size_t count : {2u, 16u, 251u}) {
    SCOPED_TRACE(count);
    const auto time_of = [&](const Bytes& command) {
      const std::uint64_t before = clock.now_nanoseconds();
      pod.execute(command);
      return clock.now_nanoseconds() - before;
    };
    EXPECT_EQ(time_of(concat({7, 4, 0x00, 0xFF}, counting(count, 1))), 3 * per_hx_command + count * per_byte);
    // Only even counts are read, as odd reads are violations, so 251 is checked as a write only.
    if (count % 2 == 0) {
      const Bytes read = {7, 5, 0x00, 0xFF, 0x00, static_cast<std::uint8_t>(count)};
      EXPECT_EQ(time_of(read), 3 * per_hx_command + count * per_byte);
    }
    // The parallel cable's form finds HX set already.
    pod.execute(Bytes{0x4C, 0x00, 0xFF});
    // The untimed 0x4C sets HX, so only the data bytes are timed and no HX commands are added.
    EXPECT_EQ(time_of(Bytes{7, 4}) + time_of(counting(count, 1)), count * per_byte);
  }
}

TEST_F(PodBlocks, StreamedBlocksLandAsByteWritesWouldAcrossTheEndOfRam) {
  struct Case {
    std::uint16_t first;
    std::size_t count;
  };
  // RAM ends at 0x10AF; the flash above takes no byte a debugger writes.
  const Case cases[] = {{0x0100, 1}, {0x0101, 7}, {0x0200, 252}, {0x10A0, 16}, {0x10AB, 9}, {0x10AF, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << "+" << std::dec << c.count);
    test::Target streamed, by_byte;
    Pod streaming(firmware("5.12"), &streamed.mcu, &clock);
    const Bytes data = counting(c.count, 0x41);
    const auto before_first = static_cast<std::uint16_t>(c.first - 1);
    const Bytes address = {test::Target::hi(before_first), test::Target::lo(before_first)};
    EXPECT_EQ(streaming.execute(concat(concat({7, 4}, address), data)), Bytes{Pod::ack});
    by_byte.write_block(c.first, data);
    // Two bytes on each side are compared too, so a block that spills outside its range shows up.
    EXPECT_EQ(memory(streamed.mcu, c.first - 2u, c.count + 4), memory(by_byte.mcu, c.first - 2u, c.count + 4));
    // For {0x10AB, 9}, 0x10B0 - 0x10AB leaves 5 bytes, 0x41 to 0x45, in RAM; for {0x0100, 1} the
    // count itself is smaller.
    const std::size_t in_ram = std::min<std::size_t>(c.count, 0x10B0u - c.first);
    EXPECT_EQ(memory(streamed.mcu, c.first, in_ram), Bytes(data.begin(), data.begin() + static_cast<long>(in_ram)));
    // The read count is rounded up to even, 7 to 8 or 9 to 10. The reply must match memory,
    // including any bytes past the end of RAM.
    const std::size_t even = c.count + c.count % 2;
    EXPECT_EQ(streaming.execute(concat(concat({7, 5}, address), {0x00, static_cast<std::uint8_t>(even)})),
              concat({Pod::ack}, memory(streamed.mcu, c.first, even)));
    EXPECT_TRUE(streaming.violations().empty());
  }
}

TEST_F(PodBlocks, ARunningTargetGetsTheAddressWithEveryByte) {
  target.start_at(0x0100);
  const Bytes data = counting(5, 0x61);
  // Address 0x07FF puts five bytes, an odd count that firmware 5.12 takes, at 0x0800 to 0x0804
  // while the target runs.
  EXPECT_EQ(pod.execute(concat({7, 4, 0x07, 0xFF}, data)), Bytes{Pod::ack});
  EXPECT_EQ(ram(0x0800, 5), data);
  EXPECT_EQ(pod.execute(Bytes{7, 5, 0x07, 0xFF, 0x00, 4}), concat({Pod::ack}, Bytes(data.begin(), data.begin() + 4)));
}

}  // namespace
}  // namespace vx::sim
