/*
 * Checks the programmer link against a scripted UDP peer, covering retries, the switch to a
 * take-over opcode after refusals, opening Ethernet, chunked memory writes, the fixed results of
 * failed queries, reply parsing, the logic update and device reset. ProgrammerLinkTest owns a
 * ScriptedPeer, and aim_at points the link at it. Each test then sets peer_.script, which is
 * called once for each recorded request and returns the datagrams sent back. Assertions read
 * peer_.requests, where every request is kept in arrival order. The last two tests check the text
 * helpers alone, with no fixture.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "interface/programmer_writes.h"
#include "tests/interface/sap_test_support.h"

namespace vx {
namespace {

using sap_testing::answer_with;
using sap_testing::Bytes;
using sap_testing::datagram;
using sap_testing::reply_datagram;
using sap_testing::ScriptedPeer;

// Held at compile time: the programmer's flash and logic are rewritten only with the question's permit.
static_assert(!std::is_invocable_v<decltype(&sap_erase_block), std::uint8_t>);
// Each assertion leaves out only the leading permit argument, so a call made with the remaining
// arguments alone must fail to compile.
static_assert(!std::is_invocable_v<decltype(&sap_write_memory), std::uint32_t, std::uint16_t,
                                   std::span<const std::uint8_t>>);
static_assert(!std::is_invocable_v<decltype(&sap_update_logic)>);

class ProgrammerLinkTest : public sap_testing::EthernetTest {
 protected:
  // Reads the k-th recorded request's first two bytes as a big-endian opcode, so bytes 0x00 0x07
  // give 7. at() throws if fewer than k+1 requests were recorded.
  std::uint16_t opcode(std::size_t k) const {
    return static_cast<std::uint16_t>(peer_.requests.at(k)[0] << 8 | peer_.requests.at(k)[1]);
  }
  ScriptedPeer peer_;
};

// With no script the peer never answers, so the exchange gives up after 25 recorded requests and
// leaves a three-byte reply with two leading zero bytes.
TEST_F(ProgrammerLinkTest, FiveSilentAttemptsFailWithAThreeByteReply) {
  aim_at(peer_);
  EXPECT_FALSE(sap_send_receive(Bytes{0x0B}, 1));
  EXPECT_EQ(peer_.requests.size(), 25u);
  EXPECT_EQ(programmer_link().reply_length, 3);
  EXPECT_EQ(programmer_link().reply[0], 0);
  EXPECT_EQ(programmer_link().reply[1], 0);
}

// The first four requests are answered with a type-6 datagram that echoes the request's block
// number. The first request carries opcode 3 and every later one opcode 7, and the fifth is
// answered normally.
TEST_F(ProgrammerLinkTest, RefusalsSwitchToTakeOverAndTheFifthAttemptCounts) {
  aim_at(peer_);
  peer_.script = [this](const Bytes& request) {
    const auto block = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    // The current request is already recorded when the script runs, so a size below 5 covers
    // exactly requests one to four.
    if (peer_.requests.size() < 5) return std::vector<Bytes>{datagram(6, block)};
    return answer_with(request, "VLX");
  };
  EXPECT_TRUE(sap_send_receive(Bytes{0x0B}, 1));
  ASSERT_EQ(peer_.requests.size(), 5u);
  EXPECT_EQ(opcode(0), 3);
  for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(opcode(k), 7);
  EXPECT_EQ(sap_reply_text(), "VLX");
}

// A type-4 datagram echoing the block number ends the exchange after one request, with no retry.
TEST_F(ProgrammerLinkTest, AReplyTimeOutEndsTheExchangeAtOnce) {
  aim_at(peer_);
  peer_.script = [](const Bytes& request) {
    return std::vector<Bytes>{datagram(4, static_cast<std::uint16_t>(request[2] << 8 | request[3]))};
  };
  EXPECT_FALSE(sap_send_receive(Bytes{0x0B}, 1));
  EXPECT_EQ(peer_.requests.size(), 1u);
}

TEST_F(ProgrammerLinkTest, OpeningEthernet) {
  struct Case {
    const char* address;
    const char* identity;  // nullptr: silent
    std::int32_t result;
    SapMedium medium;
    std::size_t requests;
  };
  // A blank address fails before any request is sent, and surrounding spaces are trimmed. A wrong
  // identity fails after one request, and a silent peer fails after 25.
  const Case cases[] = {
      {"   ", "VLX", sap_ethernet_failed, SapMedium::none, 0},
      {"127.0.0.1", "VLX, 0 PRO", sap_ok, SapMedium::ethernet, 1},
      {" 127.0.0.1 ", "VLX, 0 PRO", sap_ok, SapMedium::ethernet, 1},
      {"127.0.0.1", "ABC", sap_ethernet_failed, SapMedium::none, 1},
      {"127.0.0.1", nullptr, sap_ethernet_failed, SapMedium::none, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    peer_.requests.clear();
    // The lambda captures c by reference, which is valid because each call happens inside this
    // loop pass.
    peer_.script = [&](const Bytes& request) {
      return c.identity ? answer_with(request, c.identity) : std::vector<Bytes>{};
    };
    EXPECT_EQ(sap_open_ethernet_ip(c.address, peer_.socket.bound_port()), c.result);
    EXPECT_EQ(programmer_link().medium, c.medium);
    EXPECT_EQ(programmer_link().open, c.result == sap_ok);
    EXPECT_EQ(peer_.requests.size(), c.requests);
  }
}

// Both the programmer port and the device UDP port point at the peer, so any datagram that got out
// would show up in peer_.requests.
TEST_F(ProgrammerLinkTest, AnOpenExceptionIsReportedAndLeavesNoMedium) {
  platform::net_settings().programmer_port = peer_.socket.bound_port();
  set_device_udp_port(peer_.socket.bound_port());
  // Outside loopback the socket refuses to send.
  EXPECT_EQ(sap_open_ethernet("10.1.2.3"), sap_ethernet_failed);
  EXPECT_EQ(sap_open_ethernet("not an address"), sap_ethernet_failed);
  EXPECT_EQ(programmer_link().medium, SapMedium::none);
  ASSERT_FALSE(status_.lines().empty());
  // rfind with position 0 equals 0 only when the last status line starts with the exception
  // prefix.
  EXPECT_EQ(status_.lines().back().rfind("SapInterface Exception - ", 0), 0u);
  EXPECT_TRUE(peer_.requests.empty());
}

TEST_F(ProgrammerLinkTest, WriteMemoryChunks) {
  aim_at(peer_);
  struct Case {
    const char* name;
    std::uint16_t length;
    std::size_t data_size;
    std::size_t refuse_at;  // chunk the programmer refuses; 99: none
    std::vector<std::size_t> chunks;
    std::uint8_t result;
  };
  // Chunks hold at most 228 bytes, so 500 splits into 228, 228 and 44. A refused chunk stops the
  // write with result 0, a shorter buffer caps the total at its own size, and a zero length sends
  // nothing and returns 0.
  const Case cases[] = {
      {"500 bytes", 500, 500, 99, {228, 228, 44}, 1},
      {"second chunk refused", 500, 500, 1, {228, 228}, 0},
      {"data shorter than the length", 500, 300, 99, {228, 72}, 1},
      {"nothing", 0, 10, 99, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.requests.clear();
    peer_.script = [&](const Bytes& request) {
      // size() - 1 is the index of the current request, and 99 never matches. A single zero byte
      // refuses a chunk, and 0x01 accepts it.
      return answer_with(request, peer_.requests.size() - 1 == c.refuse_at ? std::string(1, '\0') : "\x01");
    };
    Bytes data(c.data_size);
    // Each byte holds its own index mod 256, so a chunk's first data byte shows its offset. The
    // second chunk, for example, starts with 228.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(sap_write_memory(may_step_start(), 0x8000, c.length, data), c.result);
    ASSERT_EQ(peer_.requests.size(), c.chunks.size());
    std::size_t offset = 0;
    for (std::size_t k = 0; k < c.chunks.size(); ++k) {
      const Bytes& r = peer_.requests[k];
      // The size is five header bytes, then command 0x07, a four-byte address and a two-byte
      // length, then the chunk data from byte 12.
      ASSERT_EQ(r.size(), 5 + 7 + c.chunks[k]);
      EXPECT_EQ(r[4], 2);
      EXPECT_EQ(r[5], 0x07);
      const std::uint32_t address = std::uint32_t{r[6]} << 24 | r[7] << 16 | r[8] << 8 | r[9];
      EXPECT_EQ(address, 0x8000 + offset);
      EXPECT_EQ(std::size_t{r[10]} << 8 | r[11], c.chunks[k]);
      EXPECT_EQ(r[12], static_cast<std::uint8_t>(offset));
      offset += c.chunks[k];
    }
  }
}

TEST_F(ProgrammerLinkTest, FailedQueriesGiveTheirFixedResults) {
  aim_at(peer_);
  peer_.script = [](const Bytes& request) {
    return std::vector<Bytes>{datagram(4, static_cast<std::uint16_t>(request[2] << 8 | request[3]))};
  };
  // Starting from "stale" shows that a failed query replaces the text instead of leaving it as it
  // was.
  ShortText text = "stale";
  EXPECT_EQ(sap_query_identity(text, 50), sap_no_reply);
  EXPECT_EQ(text, "");
  EXPECT_EQ(sap_check_identity(), sap_serial_failed);
  EXPECT_EQ(sap_query_version(text, 10), sap_no_reply);
  EXPECT_EQ(text, "");
  EXPECT_EQ(sap_query_first_duration(text, 10), sap_no_reply);
  EXPECT_EQ(text, "--h--m");
  EXPECT_EQ(sap_query_second_duration(text, 10), sap_no_reply);
  EXPECT_EQ(text, "--h:--m");
  EXPECT_EQ(sap_query_extra_text(60), "none");
  EXPECT_EQ(sap_get_kernel_name(), "");
  EXPECT_EQ(sap_query_mac(), "");
  EXPECT_EQ(sap_erase_block(may_step_start(), 1), 0);
  EXPECT_EQ(sap_select_mode(0), 0);
  EXPECT_EQ(sap_range_crc(0, 16), 0u);
  EXPECT_EQ(sap_get_region().length, 0u);
}

TEST_F(ProgrammerLinkTest, QueriesReadTheirReplies) {
  aim_at(peer_);
  peer_.script = [](const Bytes& request) {
    // request[5] is the command byte, and it picks the canned answer.
    switch (request[5]) {
      // The explicit length keeps the leading zero byte, which would otherwise end the string
      // literal.
      case 0x0A: return answer_with(request, std::string("\x00\x1B\xC5\x0A\x10\x2F", 6));
      // 0x0001625D is 90205 s, which is one day plus 3805 s, or 1 h 3 min, shown as "01d01h".
      case 0x10: return answer_with(request, std::string("\x00\x01\x62\x5D", 4));  // 90205 s
      case 0x1D: return answer_with(request, "2.14");
      case 0x28: return answer_with(request, std::string("\xCB\xF4\x39\x26", 4));
      case 0x29: return answer_with(request, std::string("\x00\x00\x10\x00\x12\x34\x56\x78", 8));
      default: return answer_with(request, "VLX, 0 PRO");
    }
  };
  ShortText text;
  EXPECT_EQ(sap_query_mac(), "00:1B:C5:0A:10:2F");
  EXPECT_EQ(sap_query_first_duration(text, 10), sap_ok);
  EXPECT_EQ(text, "01d01h");
  EXPECT_EQ(sap_query_version(text, 3), sap_ok);
  EXPECT_EQ(text, "2.1");
  EXPECT_EQ(sap_check_identity(), sap_ok);
  EXPECT_EQ(sap_range_crc(0x10, 9), 0xCBF43926u);
  // The CRC request carries opcode 3, the echoed block, then 2, command 0x28, the start 0x10 and
  // the length 9, each as a four-byte big-endian value.
  EXPECT_EQ(peer_.requests.back(), (Bytes{0, 3, peer_.requests.back()[2], peer_.requests.back()[3], 2, 0x28, 0, 0, 0,
                                          0x10, 0, 0, 0, 9}));
  const SapRegion region = sap_get_region();
  EXPECT_EQ(region.length, 0x1000u);
  EXPECT_EQ(region.crc, 0x12345678u);
}

TEST_F(ProgrammerLinkTest, UpdateLogicRestoresTheTimeOuts) {
  aim_at(peer_);
  peer_.script = [](const Bytes& request) {
    // Only command 0x20 gets the success text, and every other request gets an empty answer.
    return answer_with(request, request[4] == 2 && request[5] == 0x20 ? "Update completed Successfully" : "");
  };
  sap_set_ethernet_timeout(1000);
  sap_set_serial_timeout(2000);
  sap_set_usb_timeout(4000);
  EXPECT_TRUE(sap_update_logic(may_step_start()));
  EXPECT_EQ(sap_get_ethernet_timeout(), 1000);
  EXPECT_EQ(sap_get_serial_timeout(), 2000);
  EXPECT_EQ(sap_get_usb_timeout(), 4000);
  // The update waits at least 30000 ms on the test clock before it returns.
  EXPECT_GE(now_ms(), 30000u);
  // The caller's saved time-outs are its own.
  sap_save_timeouts();
  sap_set_timeouts(7);
  EXPECT_TRUE(sap_check_success());
  sap_restore_timeouts();
  EXPECT_EQ(sap_get_usb_timeout(), 4000);
}

// A reset while the link is closed sends nothing yet still returns sap_ok. Once the link is open
// it sends one command 0x03 and waits at least the given 1500 ms.
TEST_F(ProgrammerLinkTest, ResetSendsWithoutReadingAndOnlyWhenOpen) {
  aim_at(peer_);
  peer_.script = [](const Bytes& request) {
    return std::vector<Bytes>{datagram(4, static_cast<std::uint16_t>(request[2] << 8 | request[3]))};
  };
  EXPECT_EQ(sap_reset_device(1500), sap_ok);
  EXPECT_TRUE(peer_.requests.empty());
  programmer_link().open = true;
  EXPECT_EQ(sap_reset_device(1500), sap_ok);
  ASSERT_EQ(peer_.requests.size(), 1u);
  EXPECT_EQ(peer_.requests[0][4], 2);
  EXPECT_EQ(peer_.requests[0][5], 0x03);
  EXPECT_GE(now_ms(), 1500u);
}

TEST(ProgrammerLinkTexts, FormatDuration) {
  // Spans under a day show hours and minutes, and up to seven days show days and hours, beyond
  // that weeks and days. For example, 0xFFFFFFFF s is 7101 weeks plus 282495 s, which is 3 days,
  // so "7101w03d".
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "00h00m"},         {59 * 60, "00h59m"},  {86400 + 3600 + 60, "01d01h"}, {7 * 86400, "07d00h"},
      {8 * 86400, "01w01d"}, {14 * 86400, "02w00d"}, {86399, "23h59m"},         {0xFFFFFFFF, "7101w03d"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_duration(seconds), text) << seconds;
}

TEST(ProgrammerLinkTexts, StreamPiecesAndMacAddress) {
  EXPECT_EQ(word_to_be_text(0x1234), ShortText(std::string("\x12\x34")));
  EXPECT_EQ(long_to_be_text(0x01020304), ShortText(std::string("\x01\x02\x03\x04")));
  EXPECT_EQ(sap_command_byte(0).size(), 1u);
  // Missing MAC bytes show as "--", and error codes without a text give an empty string.
  EXPECT_EQ(format_mac_address(ShortText(std::string("\xAB\x01", 2))), "AB:01:--:--:--:--");
  EXPECT_EQ(sap_error_text(12), "The device is locked by another user.");
  EXPECT_EQ(sap_error_text(9), "");
}

}  // namespace
}  // namespace vx
