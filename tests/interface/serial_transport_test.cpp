/*
 * Tests the serial transport used by the programmer link on the simulated bus, on a pty through
 * the termios backend, and through backends that refuse or disturb opens. CountingClock puts
 * virtual time in place of the platform clock and counts zero-length sleeps, so a test can tell
 * when a thread yields and check that waits move virtual time without busy passes.
 * SerialTransportTest installs that clock before starting the transport and takes both down in
 * reverse order. The cases cover frame layout and checksum, rate rounding, failed opens and their
 * retry, read time-outs and line errors, and how waits, drains and cancelled exchanges end.
 */
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/command_exception.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_state.h"
#include "foundation/run_waits.h"
#include "interface/crc8.h"
#include "interface/programmer_link.h"
#include "interface/serial_transport.h"
#include "interface/programmer_writes.h"
#include "platform/device_access.h"
#include "platform/serial/termios_device.h"
#include "platform/ws/application.h"
#include "support/pty_pair.h"
#include "support/recording_list_view.h"
#include "support/scoped_platform.h"
#include "support/test_loop_end.h"
#include "tests/interface/serial_test_support.h"

namespace vx {
namespace {

using platform::SimulatedSerialPort;
using serial::testing_support::bytes;

// Virtual time that counts the zero-length sleeps by which a port's threads are given time.
class CountingClock final : public platform::Clock {
 public:
  // Every call is forwarded to the wrapped VirtualClock, and only sleep_microseconds adds
  // counting.
  explicit CountingClock(std::uint64_t spin_step_ns) : time_(1'000'000'000, spin_step_ns) {}
  std::uint64_t counter_frequency() override { return time_.counter_frequency(); }
  std::uint64_t read_counter() override { return time_.read_counter(); }
  std::uint64_t monotonic_microseconds() override { return time_.monotonic_microseconds(); }
  void sleep_microseconds(std::uint64_t microseconds) override {
    // A zero-length sleep is how a thread hands time to others, so it counts as a yield. Sleeps
    // with a length move virtual time and are not counted.
    if (microseconds == 0) {
      ++yields;
      // The test thread's yields are also counted apart, because the port's threads yield on the
      // same clock.
      if (std::this_thread::get_id() == host_thread) ++host_yields;
    }
    time_.sleep_microseconds(microseconds);
  }
  void spin() override { time_.spin(); }
  void wait_step(std::uint64_t microseconds) override { time_.wait_step(microseconds); }
  void wait_readable(std::span<pollfd> fds, std::optional<std::uint64_t> microseconds) override {
    time_.wait_readable(fds, microseconds);
  }
  // Virtual time in whole milliseconds, used for the elapsed-time bounds in the tests.
  std::uint64_t now_ms() { return time_.now_nanoseconds() / 1'000'000; }
  std::uint64_t busy_passes() { return time_.busy_passes(); }

  std::atomic<std::uint64_t> yields{0};
  // The test's own thread: the port's threads yield too, and only the host's
  // yields say where the host is.
  const std::thread::id host_thread = std::this_thread::get_id();
  std::atomic<std::uint64_t> host_yields{0};

 private:
  platform::VirtualClock time_;
};

class SerialTransportTest : public serial::testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    // The counting clock goes in before the transport starts, so all of its timing runs on virtual
    // time, and TearDown restores the previous clock only after the transport has finished.
    previous_clock_ = platform::install_clock(&clock_);
    reset_microsecond_timer();
    start_serial_transport();
  }
  void TearDown() override {
    finish_serial_transport();
    reset_microsecond_timer();
    platform::install_clock(previous_clock_);
    SerialTest::TearDown();
  }
  void open_port() {
    // Opens COM3 at 115200 with no parity, 8 data bits, 1 stop bit and 1024-byte queues. Status 0
    // means the open succeeded.
    com_open(3, 115200, 'N', 8, 1, 1024, 1024);
    ASSERT_TRUE(com_is_open());
    ASSERT_EQ(com_status(), 0);
  }
  // What the far end received once the port has written `count` bytes.
  std::vector<std::uint8_t> received(std::size_t count) {
    EXPECT_TRUE(eventually([&] { return port_.written_count() >= count; }));
    return port_.receive();
  }

  // The far end sends once the main thread is waiting for a byte, after the
  // read has taken the line errors that were there before.
  std::thread send_during_read(std::vector<std::uint8_t> data, std::uint32_t errors) {
    // The yield count is taken before the thread starts, so the first yield after this call
    // releases the send. The polling sleeps on the real clock, so it neither moves nor counts on
    // the virtual one.
    const std::uint64_t before = clock_.yields;
    return std::thread([this, data = std::move(data), errors, before] {
      while (clock_.yields == before) real_.sleep_microseconds(100);
      port_.send(data, errors);
    });
  }

  CountingClock clock_{10'000};
  // Collects the status lines the transport reports, which the tests of failed opens compare.
  test::ScopedStatusOutput status_;
  SimulatedSerialPort& port_ = bus_.port(3);

 private:
  platform::Clock* previous_clock_ = nullptr;
};

TEST(Crc8Test, TheCheckValueAndIncrementalUpdates) {
  const std::string digits = "123456789";
  // From a start of zero, the nine ASCII digits give the check value 0xF4.
  std::uint8_t check = 0;
  crc8_update(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size(), check);
  EXPECT_EQ(check, 0xF4);
  std::uint8_t split = 0;
  // Feeding the same bytes in two parts, 4 and then 5, gives the same value, so the checksum can
  // be carried across calls.
  crc8_update(reinterpret_cast<const std::uint8_t*>(digits.data()), 4, split);
  crc8_update(reinterpret_cast<const std::uint8_t*>(digits.data()) + 4, 5, split);
  EXPECT_EQ(split, 0xF4);
  std::uint8_t none = 0;
  // A null pointer with length 0 leaves the value unchanged.
  crc8_update(nullptr, 0, none);
  EXPECT_EQ(none, 0);
  // These two bytes are the frame's second byte and the identity command, and they give 0x24, the
  // last byte of the identity frame below.
  const std::uint8_t identity[] = {0x01, 0x0B};
  std::uint8_t frame_check = 0;
  crc8_update(identity, 2, frame_check);
  EXPECT_EQ(frame_check, 0x24);
}

TEST_F(SerialTransportTest, TheIdentityQueryIsFourBytes) {
  open_port();
  const std::uint8_t identity[] = {0x0B};
  // The frame is a length byte, the second argument 1, the data, and then the checksum of those
  // last two. The length is 0x03, one data byte plus two.
  EXPECT_TRUE(sap_serial_send_frame(identity, 1));
  EXPECT_EQ(received(4), bytes({0x03, 0x01, 0x0B, 0x24}));
}

TEST_F(SerialTransportTest, StreamsBeyondTheFrameLimitTakeTheLongForm) {
  open_port();
  struct Case {
    std::size_t length;
    std::vector<std::uint8_t> head;
  };
  // The short form has one length byte equal to the stream length plus two, so 0 gives 0x02 and
  // the limit gives 242. Beyond the limit comes a 0x00 marker and then two big-endian bytes of the
  // length plus four, so 241 gives 0x00F5 = 245 and 300 gives 0x0130 = 304. The 0x15 follows in
  // both forms.
  const Case cases[] = {{sap_frame_limit, {242, 0x15}}, {sap_frame_limit + 1, {0x00, 0x00, 0xF5, 0x15}},
                        {0, {0x02, 0x15}},              {300, {0x00, 0x01, 0x30, 0x15}}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream(c.length);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 3);
    ASSERT_TRUE(sap_serial_send_frame(stream, 0x15));
    const std::vector<std::uint8_t> frame = received(c.head.size() + c.length + 1);
    ASSERT_EQ(frame.size(), c.head.size() + c.length + 1) << c.length;
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), frame.begin())) << c.length;
    std::uint8_t check = 0;
    // The checksum covers the 0x15 after the length and the data, but not the length bytes.
    crc8_update(frame.data() + c.head.size() - 1, c.length + 1, check);
    EXPECT_EQ(frame.back(), check) << c.length;
  }
}

TEST_F(SerialTransportTest, AStreamTooLongForTheFrameBufferIsNotSent) {
  open_port();
  // The largest stream that fits: four head bytes, the data and the checksum make
  // serial_frame_buffer_size + 1 bytes, and the long-form length, the stream length plus four,
  // reads 0x20 0x00.
  const std::vector<std::uint8_t> largest(serial_frame_buffer_size - 4, 0x77);
  EXPECT_TRUE(sap_serial_send_frame(largest, 2));
  const std::vector<std::uint8_t> frame = received(serial_frame_buffer_size + 1);
  ASSERT_EQ(frame.size(), serial_frame_buffer_size + 1);
  EXPECT_EQ(frame[1], 0x20);
  EXPECT_EQ(frame[2], 0x00);
  // One byte more is refused before anything reaches the port.
  const std::vector<std::uint8_t> too_long(serial_frame_buffer_size - 3, 0x77);
  EXPECT_FALSE(sap_serial_send_frame(too_long, 2));
  EXPECT_EQ(port_.written_count(), 0u);
}

TEST_F(SerialTransportTest, RatesAreRoundedToAWholeDivisorOf115200) {
  open_port();
  struct Case {
    std::int32_t requested;
    std::uint32_t set;
  };
  // The expected rates match 115200 divided by the nearest whole divisor, with ties going to the
  // even one. 46080 gives 2.5 → 2 and so 57600, 76800 gives 1.5 → 2, 25600 gives 4.5 → 4 and so
  // 28800, and 40000 gives 2.88 → 3 and so 38400. 250000 falls below one and stays at 115200.
  const Case cases[] = {{115200, 115200}, {57600, 57600}, {38400, 38400}, {19200, 19200}, {9600, 9600},
                        {100000, 115200}, {50000, 57600}, {250000, 115200}, {46080, 57600}, {76800, 57600},
                        {25600, 28800},   {40000, 38400}, {300, 300},       {1, 1}};
  for (const Case& c : cases) {
    com_set_baud(c.requested);
    EXPECT_EQ(port_.state().BaudRate, c.set) << c.requested;
  }
  // Zero and negative rates leave the line at the last rate set, 1 from the final case, and the
  // port stays open.
  com_set_baud(0);
  com_set_baud(-9600);
  EXPECT_EQ(port_.state().BaudRate, 1u) << "no rate: the line keeps its own";
  EXPECT_TRUE(com_is_open());
}

TEST_F(SerialTransportTest, ThePortOpensAt9600AndMovesToTheRateAskedFor) {
  // Lowercase 'e' still gives even parity.
  com_open(3, 57600, 'e', 7, 2, 1024, 1024);
  EXPECT_EQ(com_status(), 0);
  EXPECT_TRUE(serial_transport().port_open);
  EXPECT_EQ(port_.state().BaudRate, 57600u);
  EXPECT_EQ(port_.state().Parity, platform::EVENPARITY);
  EXPECT_EQ(port_.state().ByteSize, 7);
  EXPECT_EQ(serial_transport().port->Baud(), 57600);
  // DTR is raised even though com_open never sets it.
  EXPECT_TRUE(port_.dtr()) << "the component's default";
  com_close();
  EXPECT_FALSE(com_is_open());
  EXPECT_FALSE(port_.is_open());
}

TEST_F(SerialTransportTest, AFailedOpenIsReportedAndTriedOnceMoreAfter100Ms) {
  struct Case {
    std::uint16_t number;
    std::uint32_t system_error;
    std::string line;
  };
  // The cases are a device error, a port absent from the bus, and an unlisted error number with a
  // line of its own. Each line is expected twice because the open is tried twice.
  const Case cases[] = {
      {12, platform::ERROR_GEN_FAILURE, "Failure to open COM12.(InOutError)"},
      {9, 0, "Failure to open COM9 (ie_BadId - Specified comport doesn't exist)."},
      {13, 1234, "COM Error (Tarvo exception)."},
  };
  for (const Case& c : cases) {
    if (c.system_error != 0) bus_.port(c.number).set_open_error(c.system_error);
    const std::size_t lines_before = status_.lines().size();
    const std::uint64_t start = clock_.now_ms();
    com_open(c.number, 115200, 'N', 8, 1, 1024, 1024);
    EXPECT_EQ(com_status(), com_status_not_opened);
    EXPECT_FALSE(serial_transport().port_open);
    EXPECT_FALSE(com_is_open());
    const std::vector<std::string> lines = status_.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end()),
              (std::vector<std::string>{c.line, c.line}))
        << c.number;
    EXPECT_GE(clock_.now_ms() - start, 240u) << "20 ms before each attempt, 100 ms after each failure";
    if (c.system_error != 0) {
      // With a system error set, the simulated port records no successful open.
      EXPECT_EQ(bus_.port(c.number).open_count(), 0u);
    }
  }
}

// Every open fails with one system error, and the line the termios backend gives for it.
class RefusingBackend final : public platform::SerialBackend {
 public:
  static constexpr const char* node = "/dev/ttyUSB0";
  platform::SerialOpenResult open(std::string_view) override {
    // Returns no device, the errno converted to a system error, and the termios backend's text for
    // that errno on the fixed node name.
    return {nullptr, platform::system_error_from_errno(error), platform::device_open_problem(node, error)};
  }
  int error = 0;
};

TEST_F(SerialTransportTest, ARefusedOpenNamesTheNodeAndTheRemedyUnlessThePortIsInUse) {
  RefusingBackend refusing;
  platform::SerialBackend* previous = platform::install_serial_backend(&refusing);
  const std::string in_use = "ie_Open - device already open";
  struct Case {
    int error;
    std::string shown;
  };
  // Permission errors show the backend's own text, and missing-device errors name the node and ask
  // whether it is connected. A busy or would-block port shows only the already-open message.
  const Case cases[] = {
      {EACCES, platform::device_open_problem(RefusingBackend::node, EACCES)},
      {EPERM, platform::device_open_problem(RefusingBackend::node, EPERM)},
      {ENOENT, "/dev/ttyUSB0 does not exist: is the device connected?"},
      {ENODEV, "/dev/ttyUSB0 does not exist: is the device connected?"},
      {ENXIO, "/dev/ttyUSB0 does not exist: is the device connected?"},
      {EBUSY, in_use},
      {EWOULDBLOCK, in_use},
  };
  for (const Case& c : cases) {
    refusing.error = c.error;
    const std::size_t lines_before = status_.lines().size();
    com_open(4, 115200, 'N', 8, 1, 1024, 1024);
    EXPECT_EQ(com_status(), com_status_not_opened);
    const std::string line = "Failure to open COM4 (" + c.shown + ").";
    const std::vector<std::string> lines = status_.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end()),
              (std::vector<std::string>{line, line}))
        << c.error;
  }
  EXPECT_THAT(platform::device_open_problem(RefusingBackend::node, EACCES),
              ::testing::StartsWith("No permission to open /dev/ttyUSB0: "));
  // EXPECT failures do not return early, so the previous backend is always put back here.
  platform::install_serial_backend(previous);
}

// The line holds the first byte written and never sends it.
TEST_F(SerialTransportTest, OutputThatNeverLeavesFailsWithinTheSerialTimeOut) {
  reset_programmer_link();
  // Opens COM3 through the programmer link. An output capacity of 1 lets the first byte sit on the
  // line and never leave.
  ASSERT_EQ(sap_open_serial(3), sap_ok);
  port_.set_output_capacity(1);
  constexpr std::int32_t timeout_ms = 5000;
  sap_set_serial_timeout(timeout_ms);
  struct Case {
    const char* what;
    bool (*succeeds)();
    std::uint64_t waits;
  };
  const Case cases[] = {
      {"exchange", [] { return sap_send_receive(bytes({0x0B}), sap_query_channel); }, 1},
      {"reset: the command's frame, then the drain", [] { return sap_reset_device(0) == sap_ok; }, 2},
  };
  for (const Case& c : cases) {
    const std::uint64_t start = clock_.now_ms();
    EXPECT_FALSE(c.succeeds()) << c.what;
    // Each wait runs the full 5000 ms time-out.
    EXPECT_GE(clock_.now_ms() - start, c.waits * timeout_ms) << c.what;
    // The port's threads share the virtual clock and move it on too: a bound, not an exact time.
    EXPECT_LT(clock_.now_ms() - start, (c.waits + 1) * timeout_ms) << c.what;
  }
  sap_close();
  reset_programmer_link();
}

// A line slow to drain is never cut: past the display's pace the watchdog waits for it, and stops
// waiting once it has drained.
TEST_F(SerialTransportTest, ALastingDrainKeepsTheWatchdogWaitingUntilItEnds) {
  // These are static so the lambda below can reach them without captures.
  static std::uint64_t start_us = 0;
  static bool awaited_early = false;
  static bool awaited_late = false;
  start_us = platform::clock().monotonic_microseconds();
  awaited_early = false;
  awaited_late = false;
  const bool drained = com_wait_until(
      [] {
        // The condition becomes true after 30 ms of virtual time. Each check records whether the
        // watchdog has been told an answer is awaited, split at 5 ms.
        const std::uint64_t waited = platform::clock().monotonic_microseconds() - start_us;
        (waited < 5'000 ? awaited_early : awaited_late) |= interface_answer_awaited();
        return waited >= 30'000;
      },
      1000);
  EXPECT_TRUE(drained);
  EXPECT_FALSE(awaited_early) << "a drain within the display's pace leaves the watchdog alone";
  EXPECT_TRUE(awaited_late);
  // When the drain ends, the awaited flag is cleared again.
  EXPECT_FALSE(interface_answer_awaited());
}

// The termios backend, whose ports report a parity error at every look
// while the line is noisy.
class NoisyLineBackend final : public platform::SerialBackend {
 public:
  platform::SerialOpenResult open(std::string_view name) override {
    // Opens a real termios port and wraps it only if the open succeeded, keeping the error fields
    // of the result as the backend gave them.
    platform::SerialOpenResult opened = platform::termios_backend().open(name);
    if (opened.device) opened.device = std::make_unique<NoisyDevice>(std::move(opened.device), noisy);
    return opened;
  }
  std::atomic<bool> noisy{false};

 private:
  class NoisyDevice final : public platform::SerialDevice {
   public:
    NoisyDevice(std::unique_ptr<platform::SerialDevice> device, const std::atomic<bool>& noisy)
        : device_(std::move(device)), noisy_(noisy) {}
    bool get_state(platform::DeviceControlBlock& state) override { return device_->get_state(state); }
    std::uint32_t set_state(const platform::DeviceControlBlock& state) override { return device_->set_state(state); }
    bool escape(std::uint32_t function) override { return device_->escape(function); }
    std::uint32_t setup_queues(std::uint32_t in, std::uint32_t out) override { return device_->setup_queues(in, out); }
    // While noisy is set, each error check adds a parity error to whatever the device reports.
    // Every other call passes straight through.
    bool clear_errors(std::uint32_t& errors, platform::SerialPortStatus& status) override {
      if (!device_->clear_errors(errors, status)) return false;
      if (noisy_) errors |= platform::CE_RXPARITY;
      return true;
    }
    bool modem_status(std::uint32_t& lines) override { return device_->modem_status(lines); }
    std::uint32_t purge(std::uint32_t flags) override { return device_->purge(flags); }
    std::int32_t read(std::uint8_t* buffer, std::uint32_t count) override { return device_->read(buffer, count); }
    std::int32_t write(const std::uint8_t* data, std::uint32_t count) override { return device_->write(data, count); }
    bool wait_writable() override { return device_->wait_writable(); }
    void wake_writer() override { device_->wake_writer(); }
    void set_event_mask(std::uint32_t mask) override { device_->set_event_mask(mask); }
    bool wait_event(std::uint32_t& events) override { return device_->wait_event(events); }

   private:
    std::unique_ptr<platform::SerialDevice> device_;
    // A reference to the backend's flag, so the test can turn noise on and off for a device that
    // is already open.
    const std::atomic<bool>& noisy_;
  };
};

// The programmer link on COM7, a pty whose far end the test plays; the backend can make the line
// noisy.
class PtyLinkTest : public SerialTransportTest {
 protected:
  void SetUp() override {
    SerialTransportTest::SetUp();
    previous_ = platform::install_serial_backend(&backend_);
    ASSERT_TRUE(pty_.ok());
    // COM7 is mapped to the pty's slave side, and the link opens it through the noisy backend
    // installed just above.
    ASSERT_TRUE(mapping_.map(7, pty_.slave_path()));
    reset_programmer_link();
    ASSERT_EQ(sap_open_serial(7), sap_ok);
    // The port's threads move the shared virtual clock on while they wait
    // for the window: no reply may time out here.
    sap_set_serial_timeout(60'000);
  }
  void TearDown() override {
    // The link is closed before the transport ends and before the backend is restored, and the
    // base fixture puts the clock back last.
    sap_close();
    finish_serial_transport();
    reset_programmer_link();
    platform::install_serial_backend(previous_);
    SerialTransportTest::TearDown();
  }
  // Sends the identity query and answers it once the host waits for the
  // reply: a byte that came before the read began would have its line error
  // cleared with the stale ones, as the reader does before every byte.
  bool identity_exchange() {
    std::atomic<bool> returned{false};
    std::thread far_end([this, &returned] {
      // Reads the four-byte identity query.
      pty_.read_some(4);
      // Nothing left to send: the host leaves its output wait at its next look.
      while (serial_transport().port->BytesPending() != 0 && !returned) real_.sleep_microseconds(100);
      const std::uint64_t seen = clock_.host_yields;
      while (clock_.host_yields < seen + 20 && !returned) real_.sleep_microseconds(100);
      // The reply is the 0x01 byte followed by the data 0x42, and sap_reply later holds only the
      // 0x42.
      pty_.write_all(bytes({0x01, 0x42}));
    });
    const bool replied = sap_send_receive(bytes({0x0B}), sap_query_channel);
    // Set before the join so that a far end still waiting stops and the join cannot hang.
    returned = true;
    far_end.join();
    return replied;
  }

  NoisyLineBackend backend_;
  test::PtyPair pty_;
  test::ScopedSerialMapping mapping_;

 private:
  platform::SerialBackend* previous_ = nullptr;
};

TEST_F(PtyLinkTest, AReplyByteWithAParityErrorFailsTheExchange) {
  // Every error check now reports a parity error, so the reply byte fails the exchange with status
  // 3 and is not kept.
  backend_.noisy = true;
  EXPECT_FALSE(identity_exchange());
  EXPECT_EQ(com_status(), 3) << "the parity error, not a time-out";
  EXPECT_TRUE(sap_reply().empty()) << "the byte is not taken";
  backend_.noisy = false;
  // With the noise off, the same exchange succeeds on the same open link.
  EXPECT_TRUE(identity_exchange());
  EXPECT_EQ(std::vector<std::uint8_t>(sap_reply().begin(), sap_reply().end()), bytes({0x42}));
}

// A reply a cancel cut comes late, before the next exchange's: its bytes are dropped while the cut
// wait's time runs out and never pass for the next reply.
TEST_F(PtyLinkTest, ACutRepliesLateBytesNeverPassForTheNextExchange) {
  // A short time-out and an abort flag that waits obey cut the first exchange with a
  // CommandException.
  sap_set_serial_timeout(300);
  run_state().waits_take_cancel = true;
  run_state().abort_flag = true;
  EXPECT_THROW(sap_send_receive(bytes({0x0B}), sap_query_channel), CommandException);
  run_state().abort_flag = false;
  ws::reset_application();
  ASSERT_FALSE(pty_.read_some(4).empty()) << "the cut query was sent";
  // The late reply to the cut query arrives before the next exchange. The next reply must read
  // 0x42, not 0x99.
  pty_.write_all(bytes({0x01, 0x99}));
  sap_set_serial_timeout(60'000);
  EXPECT_TRUE(identity_exchange());
  EXPECT_EQ(std::vector<std::uint8_t>(sap_reply().begin(), sap_reply().end()), bytes({0x42}));
  run_state().waits_take_cancel = false;
}

TEST_F(SerialTransportTest, TheUpdatersBuildRetriesWithoutReporting) {
  finish_serial_transport();
  // Restarts the transport with false, under which a failed open writes no status line. COM9 is
  // absent from the bus.
  start_serial_transport(false);
  com_open(9, 115200, 'N', 8, 1, 1024, 1024);
  EXPECT_EQ(com_status(), com_status_not_opened);
  EXPECT_TRUE(status_.lines().empty());
}

TEST_F(SerialTransportTest, ATransportNotStartedFailsTheOpenWithoutTouchingAPort) {
  finish_serial_transport();
  // With the transport finished, both open paths end with the not-opened status, and the simulated
  // COM3 is never opened.
  EXPECT_EQ(sap_open_serial(3), sap_serial_failed);
  EXPECT_EQ(com_status(), com_status_not_opened);
  com_open_with_retry(3, 115200, 'N', 8, 1, 1024, 1024, true);
  EXPECT_EQ(com_status(), com_status_not_opened);
  EXPECT_FALSE(serial_transport().port_open);
  EXPECT_FALSE(com_is_open());
  EXPECT_FALSE(port_.is_open());
}

TEST_F(SerialTransportTest, ARefusedRateClosesThePortSilently) {
  open_port();
  // Every later state write is refused, so the rate change fails and the port is closed without a
  // status line.
  port_.set_state_error(platform::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(com_try_set_baud(57600));
  EXPECT_FALSE(com_is_open());
  EXPECT_FALSE(serial_transport().port_open);
  EXPECT_FALSE(port_.is_open());
  EXPECT_TRUE(status_.lines().empty());
}

TEST_F(SerialTransportTest, ReadingWithATimeOut) {
  open_port();
  std::uint8_t byte = 0;
  port_.send(bytes({0x5A}));
  // A byte that is already waiting is returned with status 0.
  com_read_byte_timeout(byte, 55);
  EXPECT_EQ(com_status(), 0);
  EXPECT_EQ(byte, 0x5A);
  // The thread sends only once the read is waiting, after it has cleared older errors, so the
  // framing error belongs to this byte.
  std::thread framed = send_during_read(bytes({0x33}), platform::CE_FRAME);
  com_read_byte_timeout(byte, 55);
  framed.join();
  EXPECT_EQ(com_status(), 4) << "a byte with a framing error fails the read";
  // A break sent with the byte leaves status 0, and the byte is read.
  std::thread broken = send_during_read(bytes({0x44}), platform::CE_BREAK);
  com_read_byte_timeout(byte, 55);
  broken.join();
  EXPECT_EQ(com_status(), 0) << "a break counts as no error";
  EXPECT_EQ(byte, 0x44);
  const std::uint64_t start = clock_.now_ms();
  // With nothing sent, the read times out after 55 × 55 ms = 3025 ms of virtual time.
  com_read_byte_timeout(byte, 55);
  EXPECT_EQ(com_status(), com_status_no_byte);
  EXPECT_GE(clock_.now_ms() - start, 3025u);
  EXPECT_LT(clock_.now_ms() - start, 3100u);
}

// Waits on a line that stays silent sleep until the port's threads tell of a change, or to their
// end: none of them spins, on any clock.
TEST_F(SerialTransportTest, WaitsOnASilentLineNeverSpin) {
  open_port();
  // With output capacity 1, the second byte written never leaves.
  port_.set_output_capacity(1);
  struct Case {
    const char* what;
    void (*wait)();
  };
  const Case cases[] = {
      {"a byte awaited with a time-out",
       [] {
         std::uint8_t byte = 0;
         // Even the shortest time-out must move virtual time by at least 50 ms without a busy
         // pass.
         com_read_byte_timeout(byte, 1);
         EXPECT_EQ(com_status(), com_status_no_byte);
       }},
      {"output that never leaves",
       [] {
         com_write_byte(0x01);
         com_write_byte(0x02);
         EXPECT_FALSE(com_wait_until(com_output_empty, 50));
       }},
  };
  for (const Case& c : cases) {
    // busy_passes counts busy-loop passes on the clock, so an equal count before and after means
    // the wait slept.
    const std::uint64_t spins = clock_.busy_passes();
    const std::uint64_t start = clock_.now_ms();
    c.wait();
    EXPECT_GE(clock_.now_ms() - start, 50u) << c.what;
    EXPECT_EQ(clock_.busy_passes(), spins) << c.what;
  }
}

TEST_F(SerialTransportTest, ABlockingReadEndsWhenThePortIsClosed) {
  std::uint8_t byte = 0x11;
  // With no port open, the blocking read returns at once with com_status_no_byte and leaves byte
  // as it was.
  com_read_byte(byte);
  EXPECT_EQ(com_status(), com_status_no_byte);
  EXPECT_EQ(byte, 0x11);
  open_port();
  port_.send(bytes({0x22}));
  com_read_byte(byte);
  EXPECT_EQ(byte, 0x22);
  EXPECT_EQ(com_status(), 0);
}

TEST_F(SerialTransportTest, DelaysServiceAnOpenPortOnEveryPass) {
  open_port();
  std::uint64_t before = clock_.yields;
  // A delay of zero makes no pass, 1 ms makes at least one, and a negative delay makes exactly
  // one. Each pass yields twice.
  delay_ms(0);
  EXPECT_EQ(clock_.yields, before) << "no wait, no servicing";
  before = clock_.yields;
  delay_ms(1);
  EXPECT_GE(clock_.yields - before, 2u);
  before = clock_.yields;
  const std::uint64_t start = clock_.now_ms();
  delay_ms(-5);
  EXPECT_EQ(clock_.yields - before, 2u) << "a negative delay makes one pass";
  before = clock_.yields;
  // Virtual time reaches the end of the 30 ms in a single pass of two yields.
  delay_ms(30);
  EXPECT_GE(clock_.now_ms() - start, 30u);
  EXPECT_EQ(clock_.yields - before, 2u) << "virtual time is at the end of a delay in one pass";
  com_close();
  before = clock_.yields;
  // Once the port is closed, a delay neither services it nor opens it.
  delay_ms(5);
  EXPECT_EQ(clock_.yields, before) << "a closed port is neither serviced nor opened";
  EXPECT_FALSE(port_.is_open());
}

TEST_F(SerialTransportTest, FlushesDrainsAndLines) {
  open_port();
  port_.send(bytes({1, 2, 3}));
  ASSERT_TRUE(eventually([] { return com_char_ready(); }));
  // Flushing drops the three waiting bytes, and since nothing has been written the output counts
  // as drained.
  com_flush_input();
  EXPECT_FALSE(com_char_ready());
  EXPECT_TRUE(com_output_drained());
  com_write_byte(0x0D);
  EXPECT_TRUE(eventually([] { return com_output_empty(); }));
  EXPECT_EQ(received(1), bytes({0x0D}));
  com_set_dtr(false);
  com_set_rts(false);
  EXPECT_FALSE(port_.dtr());
  EXPECT_FALSE(port_.rts());
  // Under hardware flow control, com_set_rts(true) returns without the line following.
  serial_transport().port->SetHWFlowOptions(serial::hwfUseRTS);
  com_set_rts(true);
  EXPECT_FALSE(serial_transport().port->RTS()) << "under flow control: no endless wait for the level";
  EXPECT_EQ(com_update_line_status(), 0);
}

TEST_F(SerialTransportTest, ATerminatingApplicationHasNoOpenPort) {
  open_port();
  // Ending the application's loop closes the port, and finishing the transport then releases the
  // simulated device and the port object.
  ws::TestLoopEnd::end();
  EXPECT_FALSE(com_is_open());
  finish_serial_transport();
  EXPECT_FALSE(port_.is_open());
  EXPECT_EQ(serial_transport().port, nullptr);
}

}  // namespace
}  // namespace vx
