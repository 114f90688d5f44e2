/*
 * Tests the UDP exchange with a programmer. A request carries an opcode, the current block number
 * and a channel, followed by the payload. udp_send_block resends the request until an
 * acknowledgement with opcode 4 for the same block comes from the aimed peer, and a refusal with
 * opcode 6 ends it. udp_send_receive then also waits for a reply that carries the same block and
 * advances the block number, whether it succeeded or not. The cases cover framing, resends and
 * their timing, the watchdog's awaited flag, user cancels and holds, late answers of a cut block,
 * reply truncation, a missing socket, the block-number cycle and socket binding. ScriptedPeer
 * answers every request with the datagrams its script returns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/run_waits.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"
#include "tests/interface/sap_test_support.h"

namespace vx {
namespace {

using sap_testing::answer_with;
using sap_testing::Bytes;
using sap_testing::datagram;
using sap_testing::reply_datagram;
using sap_testing::ScriptedPeer;

class EthernetTransportTest : public sap_testing::EthernetTest {};

TEST_F(EthernetTransportTest, RequestCarriesOpcodeBlockChannelAndStream) {
  ScriptedPeer peer;
  aim_at(peer);
  std::uint8_t status = 9;
  peer.script = [](const Bytes&) { return std::vector<Bytes>{datagram(4, 0x1234)}; };
  // The arguments after the payload are the channel, a 250 ms wait and the stream flag. The flag
  // turns opcode 3 into 7, as the second request shows.
  EXPECT_TRUE(udp_send_block(Bytes{0x0B, 0x01}, 1, 250, false, status));
  EXPECT_TRUE(udp_send_block(Bytes{0x0B}, 2, 250, true, status));
  ASSERT_EQ(peer.requests.size(), 2u);
  EXPECT_EQ(peer.requests[0], (Bytes{0, 3, 0x12, 0x34, 1, 0x0B, 0x01}));
  EXPECT_EQ(peer.requests[1], (Bytes{0, 7, 0x12, 0x34, 2, 0x0B}));
  EXPECT_EQ(status, udp_acknowledged);
  // Acknowledging does not advance the block.
  EXPECT_EQ(ethernet_transport().block_number, 0x1234);
}

TEST_F(EthernetTransportTest, AcknowledgementWaits) {
  struct Case {
    const char* name;
    std::vector<Bytes> answers;  // to every request
    bool from_stranger;
    bool result;
    std::uint8_t status;
    std::size_t sends;
  };
  // Silence makes five sends of 250 ms each, at least 1250 ms in all. A refusal stops after a
  // single send. A refusal carrying another block, a short datagram, another opcode and an
  // acknowledgement from a stranger's address are all ignored.
  const Case cases[] = {
      {"silence", {}, false, false, udp_no_ack, 5},
      {"refusal", {datagram(6, 0x1234)}, false, false, udp_refusal, 1},
      {"refusal of another block, then ack", {datagram(6, 0x1233), datagram(4, 0x1234)}, false, true, 0, 1},
      {"short datagram, no stale bytes", {Bytes{0, 4, 0x12}}, false, false, udp_no_ack, 5},
      {"other opcode", {datagram(5, 0x1234)}, false, false, udp_no_ack, 5},
      {"ack from another address", {datagram(4, 0x1234)}, true, false, udp_no_ack, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    ScriptedPeer stranger("127.0.0.2");
    aim_at(peer);
    peer.script = [&](const Bytes&) {
      if (!c.from_stranger) return c.answers;
      // peer.sender is the program's address and port as the peer saw them, so the stranger's
      // acknowledgement reaches the program directly.
      for (const Bytes& answer : c.answers) stranger.socket.send_to(peer.sender.address, peer.sender.port, answer);
      return std::vector<Bytes>{};
    };
    const std::uint64_t start = now_ms();
    std::uint8_t status = 9;
    EXPECT_EQ(udp_send_block(Bytes{0x0B}, 1, 250, false, status), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(peer.requests.size(), c.sends);
    if (c.status == udp_no_ack) {
      EXPECT_GE(now_ms() - start, 5u * 250);
    }
  }
}

// An acknowledgement slow to come is never cut: once the exchange outlasts the display's pace the
// watchdog waits for the answer, until the exchange ends.
TEST_F(EthernetTransportTest, ALastingExchangeKeepsTheWatchdogWaitingUntilItEnds) {
  ScriptedPeer peer;
  aim_at(peer);
  std::vector<bool> awaited;
  peer.script = [&awaited](const Bytes&) {
    awaited.push_back(interface_answer_awaited());
    return std::vector<Bytes>{};
  };
  std::uint8_t status = 9;
  EXPECT_FALSE(udp_send_block(Bytes{0x0B}, 1, 250, false, status));
  // The first attempt is not yet awaited, and each of the four resends is; once the call returns,
  // the flag is cleared again.
  EXPECT_EQ(awaited, (std::vector<bool>{false, true, true, true, true}));
  EXPECT_FALSE(interface_answer_awaited());
}

// A request whose acknowledgement or reply was lost is sent or waited for again. Where the run may
// end, a cancel made before the exchange is taken a slice into its first wait, and the block is
// given up. Under a hold every wait runs.
TEST_F(EthernetTransportTest, WaitsTakeACancelFromTheFirst) {
  struct Case {
    const char* name;
    bool acknowledged;
    std::size_t requests_when_cancelled;
    std::size_t requests_under_hold;
  };
  const Case cases[] = {
      {"acknowledgement lost", false, 1, 5},
      {"reply lost", true, 1, 1},
  };
  for (const Case& c : cases) {
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (held ? ", under a hold" : ""));
      // Reset for every iteration, because even a cut exchange advances the block.
      ethernet_transport().block_number = 0x1234;
      ScriptedPeer peer;
      aim_at(peer);
      peer.script = [&c](const Bytes&) {
        return c.acknowledged ? std::vector<Bytes>{datagram(4, 0x1234)} : std::vector<Bytes>{};
      };
      const test::ScopedStatusOutput status;
      run_state().waits_take_cancel = true;
      run_state().abort_flag = true;
      std::optional<CancelHold> hold;
      if (held) hold.emplace();
      const std::uint64_t start = now_ms();
      bool ended = false;
      try {
        std::uint8_t code = 9;
        // A reply wait of 0, so under a hold only the acknowledgement waits decide how many
        // requests are sent.
        udp_send_receive(Bytes{0x0B}, 1, 0, false, code);
      } catch (const CommandException&) {
        ended = true;
      }
      EXPECT_EQ(ended, !held);
      if (held) {
        EXPECT_EQ(peer.requests.size(), c.requests_under_hold);
        EXPECT_TRUE(status.lines().empty());
      } else {
        EXPECT_EQ(peer.requests.size(), c.requests_when_cancelled);
        EXPECT_LT(now_ms() - start, 2 * 10);
        // The cut block is given up and its number advanced, so late answers to it no longer
        // match.
        EXPECT_EQ(ethernet_transport().block_number, 0x1235);
        EXPECT_EQ(status.lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
      }
      hold.reset();
      ws::reset_application();
    }
  }
}

// The acknowledgement and reply of a block a cancel cut come late, before the next block's:
// they carry the cut block's number and never pass for the next command's.
TEST_F(EthernetTransportTest, ACutBlocksLateAnswersNeverPassForTheNextCommands) {
  ScriptedPeer peer;
  aim_at(peer);
  peer.script = [](const Bytes& request) {
    const auto block = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    // Stays silent for the first block, so the cancel cuts it while it waits.
    if (block == 0x1234) return std::vector<Bytes>{};
    // For the next block, the late answers of 0x1234 arrive first, ahead of that block's own
    // acknowledgement and reply.
    std::vector<Bytes> late = answer_with(datagram(3, 0x1234), "old");
    for (Bytes& answer : answer_with(request, "new")) late.push_back(answer);
    return late;
  };
  run_state().waits_take_cancel = true;
  run_state().abort_flag = true;
  std::uint8_t status = 9;
  EXPECT_THROW(udp_send_receive(Bytes{0x0B}, 1, 0, false, status), CommandException);
  run_state().abort_flag = false;
  ws::reset_application();
  EXPECT_TRUE(udp_send_receive(Bytes{0x0B}, 1, 0, false, status));
  EXPECT_EQ(sap_reply_text(), "new");
}

TEST_F(EthernetTransportTest, ReplyWaits) {
  struct Case {
    const char* name;
    std::vector<Bytes> after_ack;
    bool result;
    std::uint8_t status;
    Bytes reply;
  };
  // A reply of another block is skipped and the wait goes on. A datagram shorter than a reply
  // header counts as no reply at all.
  const Case cases[] = {
      {"reply", {reply_datagram(0x1234, "VLX")}, true, 0, Bytes{'V', 'L', 'X'}},
      {"empty reply", {reply_datagram(0x1234, "")}, true, 0, Bytes{}},
      {"wrong block, then the reply", {reply_datagram(0x1200, "no"), reply_datagram(0x1234, "ok")}, true, 0,
       Bytes{'o', 'k'}},
      {"shorter than a reply header", {Bytes{0, 3, 0x12, 0x34, 0}}, false, udp_no_reply, Bytes{}},
      {"nothing", {}, false, udp_no_reply, Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ethernet_transport().block_number = 0x1234;
    ScriptedPeer peer;
    aim_at(peer);
    peer.script = [&](const Bytes&) {
      std::vector<Bytes> answers{datagram(4, 0x1234)};
      answers.insert(answers.end(), c.after_ack.begin(), c.after_ack.end());
      return answers;
    };
    const std::uint64_t start = now_ms();
    std::uint8_t status = 9;
    EXPECT_EQ(udp_send_receive(Bytes{0x0B}, 1, 3000, false, status), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(programmer_link().data_received, c.result);
    if (c.result) {
      EXPECT_EQ(Bytes(sap_reply().begin(), sap_reply().end()), c.reply);
    } else {
      // With a 3000 ms reply wait, failing takes at least three waits of 3200 ms, 9600 ms in all.
      EXPECT_GE(now_ms() - start, 3u * 3200);
    }
    // The block advances on success and on failure alike.
    EXPECT_EQ(ethernet_transport().block_number, 0x1235);
  }
}

TEST_F(EthernetTransportTest, ReplyLongerThanTheBufferIsCut) {
  ScriptedPeer peer;
  aim_at(peer);
  peer.script = [](const Bytes&) { return std::vector<Bytes>{datagram(4, 0x1234), reply_datagram(0x1234, std::string(9000, 'x'))}; };
  std::uint8_t status = 9;
  ASSERT_TRUE(udp_send_receive(Bytes{0x0B}, 1, 3000, false, status));
  // 9000 characters of reply are cut to the buffer minus its 6-byte header.
  EXPECT_EQ(programmer_link().reply_length, static_cast<std::int32_t>(ProgrammerLink::reply_size - 6));
}

TEST_F(EthernetTransportTest, NoSocketFailsWithStatusZero) {
  finish_ethernet_transport();
  std::uint8_t status = 9;
  EXPECT_FALSE(udp_active());
  EXPECT_FALSE(udp_send_receive(Bytes{0x0B}, 1, 3000, false, status));
  // Without a socket, the status is udp_acknowledged, the same 0 an acknowledged block reports,
  // even though the call returns false.
  EXPECT_EQ(status, udp_acknowledged);
}

TEST(EthernetBlockNumber, CyclesThroughOneTo65534) {
  // Numbers run from 1 to 65534 and wrap past 65534 to 1, so 0 and 65535 are never used.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{1, 2}, {65533, 65534}, {65534, 1}};
  for (const auto& [from, to] : cases) {
    ethernet_transport().block_number = from;
    next_block_number();
    EXPECT_EQ(ethernet_transport().block_number, to);
  }
  for (std::uint32_t seed = 0; seed < 50; ++seed) {
    const std::uint16_t block = first_block_number(seed);
    EXPECT_GE(block, 1);
    EXPECT_LE(block, 65534);
    // The same seed always gives the same first block number.
    EXPECT_EQ(block, first_block_number(seed));
  }
}

TEST_F(EthernetTransportTest, BindsInTheLocalPortRange) {
  EXPECT_GE(ethernet_transport().socket->bound_port(), udp_local_port_first);
  EXPECT_LE(ethernet_transport().socket->bound_port(), udp_local_port_last);
  // A card address that cannot be bound falls back to any local address.
  udp_bind_to_card("not an address");
  EXPECT_TRUE(udp_active());
}

}  // namespace
}  // namespace vx
