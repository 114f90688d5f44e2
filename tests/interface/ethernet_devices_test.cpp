/*
 * Tests discovery of Ethernet programmers over UDP, using ScriptedPeer sockets on loopback
 * addresses as the devices. Discovery broadcasts a 13-byte request, and collection then reads the
 * replies that arrive at the program's socket. The comma-separated reply text is parsed into an
 * EthernetDeviceRecord, and a short reply makes the host ask the open programmer for its remaining
 * fields. Collection also sorts the records, ignores stray datagrams and advances the block
 * number. The waits honour a user cancel unless a CancelHold is active, and a missing socket or
 * failed broadcast disables Ethernet with a single status line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "platform/ws/application.h"
#include "tests/interface/sap_test_support.h"

namespace vx {
namespace {

using sap_testing::answer_with;
using sap_testing::Bytes;
using sap_testing::datagram;
using sap_testing::reply_datagram;
using sap_testing::ScriptedPeer;

class EthernetDevicesTest : public sap_testing::EthernetTest {
 protected:
  // A datagram from `from` to the program's socket.
  void arrive(ScriptedPeer& from, const Bytes& d) {
    // Sends to the program's own bound port, so the datagram arrives from the peer's loopback
    // address as if a device had answered.
    from.socket.send_to("127.0.0.1", ethernet_transport().socket->bound_port(), d);
  }
};

TEST_F(EthernetDevicesTest, DiscoveryBroadcastsThirteenBytes) {
  ScriptedPeer listener("127.255.255.255");
  platform::net_settings().programmer_port = listener.socket.bound_port();
  discover_ethernet_devices();
  std::array<std::uint8_t, 64> buffer{};
  const platform::ReceivedDatagram got = listener.socket.take_waiting(buffer);
  ASSERT_EQ(got.size, 13u);
  // Opcode 0, 3, then block 0x1234 big-endian, channel 1, and a payload of 0x20 followed by the
  // zero-terminated "Server".
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 13),
            (Bytes{0, 3, 0x12, 0x34, 1, 0x20, 'S', 'e', 'r', 'v', 'e', 'r', 0}));
  EXPECT_EQ(get_device_ip(), "127.255.255.255");
  EXPECT_EQ(get_device_udp_port(), listener.socket.bound_port());
  // Broadcasting does not advance the block number; collecting does.
  EXPECT_EQ(ethernet_transport().block_number, 0x1234);
}

TEST_F(EthernetDevicesTest, ParsesDiscoveryReplies) {
  struct Case {
    const char* text;
    std::int32_t type_code;
    const char* name;
    std::uint8_t n5, n6;
    const char* f7;
    const char* f8;
    const char* revision;
    const char* mac;
    const char* first;
    const char* extra;
    const char* f15;
  };
  // Number fields that do not parse give 0, and 300 stored in a byte becomes 44. A missing
  // revision defaults to "Rev. B" for type 0 and to nothing for type 1. 86400 seconds shows as
  // "01d00h", an absent duration as "--h--m", and field 15 keeps only 5 characters.
  const Case cases[] = {
      {"VLX,0,Pro,F4,5,6,F7,F8", 0, "Pro", 5, 6, "F7", "F8", "Rev. B", "", "--h--m", "", ""},
      {"VLX,0,Pro,F4,5,6,F7,F8,Rev. D", 0, "Pro", 5, 6, "F7", "F8", "Rev. D", "", "--h--m", "", ""},
      {"VLX,0,Pro,F4,5,6,F7,F8,Rev. D,more", 0, "Pro", 5, 6, "F7", "F8", "Rev. D", "", "--h--m", "", ""},
      {"VLX,0,Pro,F4,x5,6,F7,F8", 0, "Pro", 0, 6, "F7", "F8", "Rev. B", "", "--h--m", "", ""},
      {"VLX,1,Pro,F4,300,6,F7,F8", 1, "Pro", 44, 6, "F7", "F8", "", "", "--h--m", "", ""},
      {"VLX,2,Pro,F4,5,6,F7,F8,Rev. C,AA:BB,86400,abc,F13,Extra,123456", 2, "Pro", 5, 6, "F7", "F8", "Rev. C",
       "AA:BB", "01d00h", "Extra", "12345"},
      {"VLX,x,Pro,F4,5,6,F7,F8", 0, "Pro", 5, 6, "F7", "F8", "Rev. B", "", "--h--m", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EthernetDeviceRecord r;
    r.ip_address = "127.0.0.1";
    parse_discovery_reply(c.text, r, false);
    EXPECT_EQ(r.type_code, c.type_code);
    EXPECT_EQ(r.device_name, c.name);
    EXPECT_EQ(r.reply_field_4, "F4");
    EXPECT_EQ(r.reply_number_5, c.n5);
    EXPECT_EQ(r.reply_number_6, c.n6);
    EXPECT_EQ(r.reply_field_7, c.f7);
    EXPECT_EQ(r.reply_field_8, c.f8);
    EXPECT_EQ(r.revision, c.revision);
    EXPECT_EQ(r.mac_address, c.mac);
    EXPECT_EQ(r.first_duration, c.first);
    EXPECT_EQ(r.extra_text, c.extra);
    EXPECT_EQ(r.reply_field_15, c.f15);
    EXPECT_EQ(r.ip_address, "127.0.0.1");
  }
  EthernetDeviceRecord untouched;
  // Text that does not start with "VLX" leaves the record at its defaults, including type code
  // 255.
  parse_discovery_reply("ABC,1,Pro", untouched, true);
  EXPECT_EQ(untouched.type_code, 255);
  EXPECT_EQ(untouched.device_name, "");
  EXPECT_EQ(untouched.first_duration, "");
}

TEST_F(EthernetDevicesTest, ShortFormAsksTheOpenProgrammerForTheRest) {
  ScriptedPeer peer;
  aim_at(peer);
  peer.script = [](const Bytes& request) {
    // Byte 5 is the first payload byte after the 5-byte header, so each follow-up query is told
    // apart by its command byte.
    switch (request[5]) {
      case 0x0A: return answer_with(request, std::string("\x01\x02\x03\x04\x05\x06", 6));
      // 0x0E10 is 3600 seconds, which shows as "01h00m"; 0x3C below is 60 seconds, "00h01m".
      case 0x10: return answer_with(request, std::string("\x00\x00\x0E\x10", 4));
      case 0x11: return answer_with(request, std::string("\x00\x00\x00\x3C", 4));
      case 0x1E: return answer_with(request, "Bench");
      default: return answer_with(request, "VLX,0,Pro,F4,5,6,F7,F8");
    }
  };
  EthernetDeviceRecord r;
  sap_get_device_info(r);
  // The plain reply plus four follow-up queries (MAC, two durations and extra text) make five
  // requests.
  ASSERT_EQ(peer.requests.size(), 5u);
  EXPECT_EQ(r.extra_text, "Bench");
  EXPECT_EQ(r.mac_address, "01:02:03:04:05:06");
  EXPECT_EQ(r.first_duration, "01h00m");
  EXPECT_EQ(r.second_duration, "00h01m");
}

TEST_F(EthernetDevicesTest, CollectsStoresSortsAndSkipsItsOwnBroadcast) {
  ScriptedPeer nine("127.0.0.9"), ten("127.0.0.10"), two("127.0.0.2");
  // An acknowledgement and then a reply count as a single device.
  arrive(nine, datagram(4, 0x1234));
  arrive(nine, reply_datagram(0x1234, "VLX,1,Nine,F4,5,6,F7,F8"));
  arrive(ten, reply_datagram(0x1234, "VLX,1,Ten,F4,5,6,F7,F8"));
  // A device that only acknowledges is still listed, with the default type code 255.
  arrive(two, datagram(4, 0x1234));
  arrive(two, Bytes{0, 3, 0x12, 0x34, 1, 0x20, 'S', 'e', 'r', 'v', 'e', 'r', 0});  // own broadcast, looped back
  arrive(two, Bytes{0, 4, 0});                                                        // too short
  arrive(two, datagram(5, 0x1234));                                                   // not a reply
  // The looped-back broadcast, the short datagram and the wrong opcode are all dropped, leaving
  // three devices.
  EXPECT_EQ(collect_ethernet_devices(), 3);
  const EthernetDeviceList& list = ethernet_devices();
  EXPECT_EQ(list.records[0].ip_address, "127.0.0.10");
  EXPECT_EQ(list.records[0].device_name, "Ten");
  EXPECT_EQ(list.records[1].ip_address, "127.0.0.2");
  EXPECT_EQ(list.records[1].type_code, 255);
  EXPECT_EQ(list.records[2].ip_address, "127.0.0.9");
  EXPECT_EQ(list.records[2].device_name, "Nine");
  EXPECT_EQ(ethernet_transport().block_number, 0x1235);
}

// The wait for replies to a broadcast is no exchange's: where the run may end, a cancel is taken a
// look into a wait that nothing answers; under a hold the wait runs its whole time.
TEST_F(EthernetDevicesTest, ACancelIsTakenInTheWaitForDiscoveryReplies) {
  constexpr std::uint32_t silent_wait_ms = 20'000;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "under a hold" : "where the run may end");
    const test::ScopedStatusOutput status;
    run_state().waits_take_cancel = true;
    run_state().abort_flag = true;
    std::optional<CancelHold> hold;
    if (held) hold.emplace();
    const std::uint64_t start = now_ms();
    bool ended = false;
    try {
      udp_collect_discovery_replies(silent_wait_ms);
    } catch (const CommandException&) {
      ended = true;
    }
    EXPECT_EQ(ended, !held);
    if (held) {
      EXPECT_GE(now_ms() - start, silent_wait_ms);
      EXPECT_TRUE(status.lines().empty());
    } else {
      // Cancelling takes one 10 ms look, so the whole wait ends within 20 ms.
      EXPECT_LE(now_ms() - start, 2 * 10u) << "a look is 10 ms of the wait's own time";
      EXPECT_EQ(status.lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
    }
    // Release the hold and clear the flags before resetting the application, so that the next
    // iteration starts fresh.
    hold.reset();
    run_state().abort_flag = false;
    run_state().waits_take_cancel = false;
    ws::reset_application();
  }
}

TEST_F(EthernetDevicesTest, ALongReplyIsStoredUpToTheBuffer) {
  ScriptedPeer peer;
  // The 20 characters up to field 8 plus 230 'z's make 250 characters of text.
  arrive(peer, reply_datagram(0x1234, "VLX,1,Pro,F4,5,6,F7," + std::string(250 - 20, 'z')));
  EXPECT_EQ(collect_ethernet_devices(), 1);
  // 255 datagram bytes: 6 of header, 249 of text, of which field 8 keeps its 60.
  EXPECT_EQ(ethernet_devices().records[0].reply_field_8, std::string(60, 'z'));
}

TEST_F(EthernetDevicesTest, WithoutASocketEthernetIsReportedOnceAndDisabled) {
  finish_ethernet_transport();
  ethernet_transport().socket_error = "no sockets";
  discover_ethernet_devices();
  EXPECT_EQ(collect_ethernet_devices(), 0);
  // A second round reports nothing new, so exactly one status line is expected in all.
  discover_ethernet_devices();
  EXPECT_EQ(collect_ethernet_devices(), 0);
  EXPECT_EQ(status_.lines(), std::vector<std::string>{"Ethernet functionality not active - no sockets."});
}

TEST_F(EthernetDevicesTest, ADiscoveryErrorDisablesEthernet) {
  // A broadcast to this address fails here, and that failure alone disables Ethernet.
  platform::net_settings().broadcast_address = "255.255.255.255";
  discover_ethernet_devices();
  EXPECT_TRUE(ethernet_transport().disabled);
  ASSERT_EQ(status_.lines().size(), 1u);
  EXPECT_EQ(status_.lines()[0].rfind("Ethernet functionality not enabled - ", 0), 0u);
}

}  // namespace
}  // namespace vx
