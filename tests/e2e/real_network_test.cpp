#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/net.h"
#include "programmer_run.h"
#include "support/test_wait_key.h"

namespace vx {
namespace {

// A real run looks for a programmer at the port programmers listen on, at the address the command
// line names: a loopback address of this process's own, so that two test runs on one machine never
// share the listener.
constexpr std::uint16_t programmer_port = 8738;

std::string own_loopback_address() {
  const auto pid = static_cast<unsigned>(getpid());
  return "127." + std::to_string(1 + pid / 250 % 250) + "." + std::to_string(1 + pid % 250) + ".2";
}

// A run against real hardware sends where the command line says: here to a
// listener on loopback standing in for a programmer that never answers.
TEST(RealNetwork, WithoutSimulationTheIdentityQueryGoesToTheNamedProgrammer) {
  const std::string programmer_address = own_loopback_address();
  test::ProgrammerInstall install;
  platform::UdpSocket listener;
  listener.bind(programmer_address, programmer_port, programmer_port);
  std::vector<std::string> environment = install.environment();
  std::erase_if(environment, [](const std::string& setting) { return setting.starts_with("VX_SIM="); });

  test::ChildProcess run(install.program(), {"NOSCAN", "PORT=" + programmer_address,
                                             install.write("run.cfg", "RE\n")},
                         environment);
  std::array<std::uint8_t, 64> request{};
  const platform::ReceivedDatagram got = listener.receive(platform::TestWaitKey::key(), request, 30'000, {});
  EXPECT_EQ(run.wait_for_exit(), 32);
  ASSERT_GE(got.size, 6u) << "nothing reached " << programmer_address;
  // Channel 1, the identity query.
  EXPECT_EQ(request[4], 0x01);
  EXPECT_EQ(request[5], 0x0B);
  EXPECT_NE(run.output().find("Error - Port is not available."), std::string::npos) << run.output();
}

}  // namespace
}  // namespace vx
