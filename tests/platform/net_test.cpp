/*
 * Tests the UDP layer: which addresses count as loopback, the loopback-only bind rule, receiving
 * with truncation and timeout on a virtual clock, binding inside a port range, and responders
 * serviced while a receive waits. Each test binds its sockets with port 0 and range 0..0, then
 * reads the chosen port back with bound_port to address them. The settings are reset before and
 * after every test, so a change to loopback_only cannot leak from one test into the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "platform/net.h"
#include "support/scoped_platform.h"
#include "support/test_wait_key.h"

namespace vx::platform {
namespace {

class NetTest : public ::testing::Test {
 protected:
  // Resetting on both sides means a test sees the defaults whatever ran before it, and leaves them
  // that way for the next one.
  void SetUp() override { reset_net_settings(); }
  void TearDown() override { reset_net_settings(); }
};

// A real run sends where it is told; this test program is confined to loopback.
TEST_F(NetTest, TestProgramsRefuseEveryAddressOutsideLoopback) {
  // Only a dotted quad whose first octet is 127 counts. The empty text, a three-part address and
  // the name localhost are all rejected, so a name is not resolved to an address.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true}, {"127.255.255.255", true}, {"128.0.0.1", false},   {"255.255.255.255", false},
      {"10.0.0.1", false}, {"", false},               {"127.0.0", false},     {"localhost", false},
  };
  for (const auto& [address, loopback] : cases) EXPECT_EQ(is_loopback_address(address), loopback) << address;
  // The default settings leave loopback_only off, yet the sends below still throw. In this test
  // program the loopback rule holds whatever the setting says.
  EXPECT_FALSE(net_settings().loopback_only);
  UdpSocket socket;
  socket.bind("127.0.0.1", 0, 0);
  const std::vector<std::uint8_t> data{1};
  // Both a private address and the broadcast address throw std::runtime_error instead of sending.
  EXPECT_THROW(socket.send_to("192.168.1.1", 8738, data), std::runtime_error);
  EXPECT_THROW(socket.send_to("255.255.255.255", 8738, data), std::runtime_error);
}

// Kept on loopback, a socket listens on no other interface: an empty address
// is loopback's own, any other address outside 127.0.0.0/8 is refused.
TEST_F(NetTest, KeptOnLoopbackASocketListensOnLoopbackOnly) {
  // The same results are expected with loopback_only off and on, since a test program is confined
  // either way.
  for (const bool simulated_mode : {false, true}) {
    net_settings().loopback_only = simulated_mode;
    UdpSocket any, named;
    any.bind("", 0, 0);
    EXPECT_EQ(any.bound_address(), "127.0.0.1");
    named.bind("127.0.0.9", 0, 0);
    EXPECT_EQ(named.bound_address(), "127.0.0.9");
    UdpSocket refused;
    EXPECT_THROW(refused.bind("0.0.0.0", 0, 0), std::runtime_error);
    EXPECT_THROW(refused.bind("192.168.1.20", 0, 0), std::runtime_error);
  }
}

// No datagram from outside loopback can reach a test's socket, so the rule
// that drops them is shown on its own.
TEST_F(NetTest, KeptOnLoopbackDatagramsFromOtherSendersAreRefused) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true}, {"127.0.0.5", true}, {"10.0.0.7", false}, {"192.168.1.20", false}, {"0.0.0.0", false},
  };
  for (const auto& [sender, accepted] : cases) EXPECT_EQ(accepts_datagrams_from(sender), accepted) << sender;
}

TEST_F(NetTest, ReceivesCutsAndTimesOutOnTheInstalledClock) {
  // With the virtual clock installed for this scope, receive measures its timeout on that clock.
  test::ScopedVirtualClock clock;
  UdpSocket a, b;
  a.bind("127.0.0.1", 0, 0);
  b.bind("127.0.0.1", 0, 0);
  a.send_to("127.0.0.1", b.bound_port(), std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  // A three-byte buffer receives a five-byte datagram. The reported size is the 3 bytes copied,
  // not the datagram's length.
  std::array<std::uint8_t, 3> small{};
  const ReceivedDatagram got = b.receive(TestWaitKey::key(), small, 100, {});
  EXPECT_EQ(got.size, 3u);
  EXPECT_EQ(got.address, "127.0.0.1");
  EXPECT_EQ(got.port, a.bound_port());
  EXPECT_EQ(small, (std::array<std::uint8_t, 3>{1, 2, 3}));
  // The rest of a cut datagram is gone.
  const std::uint64_t before = clock->now_nanoseconds();
  // Nothing is left to read, so receive returns an empty address once the timeout runs out. A
  // timeout of 250 must move the clock by at least 250,000,000 ns, which makes the unit
  // milliseconds.
  EXPECT_TRUE(b.receive(TestWaitKey::key(), small, 250, {}).address.empty());
  EXPECT_GE(clock->now_nanoseconds() - before, 250'000'000u);
}

TEST_F(NetTest, BindsTheFirstFreePortOfARange) {
  UdpSocket first, second;
  first.bind("127.0.0.1", 0, 0);
  const std::uint16_t taken = first.bound_port();
  // The cast is needed because taken + 1 is computed as int.
  const auto next = static_cast<std::uint16_t>(taken + 1);
  // The range begins at a port already in use, so bind skips it and takes the next one.
  second.bind("127.0.0.1", taken, next);
  EXPECT_EQ(second.bound_port(), next);
  UdpSocket third;
  // Both of these throw: a range holding only the taken port leaves no free port, and the address
  // text cannot be parsed.
  EXPECT_THROW(third.bind("127.0.0.1", taken, taken), std::runtime_error);
  EXPECT_THROW(third.bind("no address", 0, 0), std::runtime_error);
}

TEST_F(NetTest, ResponderIsServicedWhileWaiting) {
  // Each time it is serviced, Echo sends back whatever is waiting on its socket.
  struct Echo final : UdpResponder {
    UdpSocket socket;
    int serviced = 0;
    void service() override {
      ++serviced;
      std::array<std::uint8_t, 16> buffer{};
      // take_waiting returns an empty address when nothing is waiting, so a service call with no
      // datagram sends nothing.
      const ReceivedDatagram got = socket.take_waiting(buffer);
      if (!got.address.empty()) socket.send_to(got.address, got.port, std::span(buffer).first(got.size));
    }
  } echo;
  echo.socket.bind("127.0.0.1", 0, 0);
  // The host's receive below gets its reply only because registered responders are serviced while
  // it waits.
  add_udp_responder(&echo);
  UdpSocket host;
  host.bind("127.0.0.1", 0, 0);
  host.send_to("127.0.0.1", echo.socket.bound_port(), std::vector<std::uint8_t>{7, 8});
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(host.receive(TestWaitKey::key(), buffer, 1000, {}).size, 2u);
  EXPECT_GT(echo.serviced, 0);
  // The responder was registered by its address, so it is removed before echo goes out of scope.
  remove_udp_responder(&echo);
}

}  // namespace
}  // namespace vx::platform
