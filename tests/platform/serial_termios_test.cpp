/*
 * Tests a termios-backed serial layer that takes Windows-style COM names, device control blocks,
 * error codes and comm events and maps them onto POSIX terminals. The fixture opens a
 * pseudo-terminal pair and maps COM4 to its slave side, so `termios_backend()` reaches the pty
 * while the test drives the master end through `pty_`. Name parsing, path mapping and errno
 * translation are checked as plain functions. The other tests open the port and check refusal
 * messages, exclusive holding, settings round trips, raw byte transfer, purging, and how event
 * waits begin and end.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/termios_device.h"
#include "support/pty_pair.h"
#include "support/unprivileged_child.h"

namespace vx::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class TermiosSerialTest : public testing::Test {
 protected:
  // Every fixture test relies on COM4 resolving to the pty slave, so a failed mapping stops the
  // test before any open.
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    ASSERT_TRUE(mapping_.map(4, pty_.slave_path()));
  }
  // Uses the `\\.\COM4` device form of the name; EXPECT rather than ASSERT lets the helper still
  // return, with a null device on failure, so each caller checks the pointer itself.
  std::unique_ptr<SerialDevice> open_port() {
    SerialOpenResult opened = termios_backend().open("\\\\.\\COM4");
    EXPECT_EQ(opened.error, 0u);
    return std::move(opened.device);
  }

  test::PtyPair pty_;
  test::ScopedSerialMapping mapping_;
};

TEST(SerialNamesTest, ComNumbersAreReadFromBothFormsOfTheName) {
  struct Case {
    const char* name;
    std::uint32_t number;
  };
  // The prefix is matched in any case and the `\\.\` form is stripped; no digits, zero, a sign,
  // trailing text, another prefix, the empty name, the bare prefix and a number too large for 32
  // bits all give 0.
  const Case cases[] = {{"COM1", 1},     {"\\\\.\\COM12", 12}, {"com3", 3}, {"COM", 0},     {"COM0", 0},
                        {"COM-1", 0},    {"COM+1", 0},         {"COM1x", 0}, {"LPT1", 0},   {"", 0},
                        {"\\\\.\\", 0}, {"COM99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(com_port_number(c.name), c.number) << c.name;
}

TEST(SerialNamesTest, ComPortsMapToTtySUnlessTheRegistrySaysOtherwise) {
  test::ScopedSerialMapping mapping;
  // With no mapping, COM n becomes /dev/ttyS(n-1): COM1 gives ttyS0 and COM12 gives ttyS11.
  EXPECT_EQ(serial_device_path(1), "/dev/ttyS0");
  EXPECT_EQ(serial_device_path(12), "/dev/ttyS11");
  // A mapping overrides only its own number; COM11 still takes the default path.
  ASSERT_TRUE(mapping.map(12, "/dev/ttyUSB0"));
  EXPECT_EQ(serial_device_path(12), "/dev/ttyUSB0");
  EXPECT_EQ(serial_device_path(11), "/dev/ttyS10");
}

TEST(SerialNamesTest, SystemErrorsOfTheOpenAreTheOnesTheStackKnows) {
  // Busy and would-block both become access denied, EACCES and EPERM both become privilege not
  // held, and an unknown code has empty text.
  EXPECT_EQ(system_error_from_errno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(system_error_from_errno(ENOTDIR), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(system_error_from_errno(EBUSY), ERROR_ACCESS_DENIED);
  EXPECT_EQ(system_error_from_errno(EWOULDBLOCK), ERROR_ACCESS_DENIED);
  EXPECT_EQ(system_error_from_errno(EACCES), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(system_error_from_errno(EPERM), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(system_error_from_errno(EINVAL), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(system_error_from_errno(EPIPE), ERROR_GEN_FAILURE);
  EXPECT_FALSE(system_error_text(ERROR_INVALID_PARAMETER).empty());
  EXPECT_TRUE(system_error_text(12345).empty());
}

TEST_F(TermiosSerialTest, MissingDevicesAndNonPortsAreRefused) {
  // A mapped path with no file behind it is not found; a regular file exists but is no terminal,
  // so it is refused as an invalid function; "PRN" has no COM number and is not found.
  ASSERT_TRUE(mapping_.map(5, mapping_.file("no-such-tty")));
  EXPECT_EQ(termios_backend().open("COM5").error, ERROR_FILE_NOT_FOUND);
  std::ofstream(mapping_.file("plain")) << "x";
  ASSERT_TRUE(mapping_.map(6, mapping_.file("plain")));
  EXPECT_EQ(termios_backend().open("COM6").error, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(termios_backend().open("PRN").error, ERROR_FILE_NOT_FOUND);
}

// The code the stack tests, and the line the user is shown, for each way an open is refused.
TEST_F(TermiosSerialTest, ARefusedOpenNamesTheNodeAndWhatToDo) {
  // The second case needs the host's dialout group, so the test stops where that group is absent.
  const group* dialout = getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  // COM4 stays held for the whole loop, yet the children must report the permission or absence
  // problem and never "in use".
  std::unique_ptr<SerialDevice> holder = open_port();
  ASSERT_NE(holder, nullptr);
  const std::string missing = mapping_.file("ttyACM9");
  struct Case {
    std::string path;
    gid_t group;
    mode_t mode;
    std::uint32_t error;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {pty_.slave_path(), 0, 0600, ERROR_PRIVILEGE_NOT_HELD,
       {"No permission to open " + pty_.slave_path(), "udev rule"}},
      {pty_.slave_path(), dialout->gr_gid, 0660, ERROR_PRIVILEGE_NOT_HELD,
       {"No permission to open " + pty_.slave_path(), "usermod -aG dialout"}},
      {missing, 0, 0600, ERROR_FILE_NOT_FOUND, {missing + " does not exist"}},
  };
  // Makes the directory searchable so the unprivileged child sees the file as absent rather than
  // the directory as forbidden.
  ASSERT_EQ(chmod(std::filesystem::path(missing).parent_path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.path != missing) {
      // Owned by root with a root-only group, the hint is a udev rule; with the dialout group and
      // group access, the hint is to join that group.
      ASSERT_EQ(chown(c.path.c_str(), 0, c.group), 0);
      ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    }
    // The open runs in an unprivileged child, which reports back "error problem" as one string so
    // that the code and the message are checked together.
    const std::string answer = test::in_unprivileged_child([&] {
      const SerialOpenResult opened = open_termios_device(c.path);
      return std::to_string(opened.error) + " " + opened.problem;
    });
    EXPECT_THAT(answer, StartsWith(std::to_string(c.error) + " "));
    for (const std::string& part : c.says) EXPECT_THAT(answer, HasSubstr(part));
    EXPECT_THAT(answer, Not(HasSubstr("in use")));
  }
  // Only in this process, with `holder` still open, is the refusal the busy one, naming the slave
  // path.
  const SerialOpenResult busy = termios_backend().open("COM4");
  EXPECT_EQ(busy.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(busy.problem, pty_.slave_path() + " is in use by another program");
}

TEST_F(TermiosSerialTest, APortIsHeldExclusivelyUntilItIsClosed) {
  std::unique_ptr<SerialDevice> first = open_port();
  ASSERT_NE(first, nullptr);
  const SerialOpenResult second = termios_backend().open("COM4");
  EXPECT_EQ(second.device, nullptr);
  EXPECT_EQ(second.error, ERROR_ACCESS_DENIED);
  // Destroying the first device releases the port, so the next open succeeds.
  first.reset();
  EXPECT_NE(open_port(), nullptr);
}

// The rate is read back from the driver; a pty keeps no size or parity, so those come from the record.
TEST_F(TermiosSerialTest, SettingsAreAppliedAndReadBack) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  struct Case {
    std::uint32_t baud;
    std::uint8_t byte_size;
    std::uint8_t parity;
    std::uint8_t stop_bits;
  };
  // Includes non-standard rates (250000, 31250, 110) and 1.5 stop bits with 5 data bits.
  const Case cases[] = {
      {115200, 8, NOPARITY, ONESTOPBIT},  {250000, 8, NOPARITY, ONESTOPBIT},   {9600, 7, EVENPARITY, TWOSTOPBITS},
      {1200, 7, ODDPARITY, ONESTOPBIT},   {4800, 8, MARKPARITY, ONESTOPBIT},   {57600, 6, SPACEPARITY, ONESTOPBIT},
      {31250, 5, NOPARITY, ONE5STOPBITS}, {110, 8, NOPARITY, TWOSTOPBITS},
  };
  for (const Case& c : cases) {
    DeviceControlBlock wanted;
    // Starting from the current state keeps every field the test does not set.
    ASSERT_TRUE(port->get_state(wanted));
    wanted.BaudRate = c.baud;
    wanted.ByteSize = c.byte_size;
    wanted.Parity = c.parity;
    wanted.StopBits = c.stop_bits;
    ASSERT_EQ(port->set_state(wanted), 0u) << c.baud;
    DeviceControlBlock got;
    ASSERT_TRUE(port->get_state(got));
    EXPECT_EQ(got.BaudRate, c.baud);
    EXPECT_EQ(got.ByteSize, c.byte_size);
    EXPECT_EQ(got.Parity, c.parity);
    EXPECT_EQ(got.StopBits, c.stop_bits) << c.baud;
  }
}

TEST_F(TermiosSerialTest, ImpossibleSettingsAreRefusedAndChangeNothing) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  DeviceControlBlock before;
  ASSERT_TRUE(port->get_state(before));
  // Each change starts again from `before`, so each refusal is caused by one bad field: a zero
  // rate, a byte size outside 5 to 8, or a parity value past the five named ones.
  for (const auto& change : {+[](DeviceControlBlock& d) { d.BaudRate = 0; },
                             +[](DeviceControlBlock& d) { d.ByteSize = 9; },
                             +[](DeviceControlBlock& d) { d.ByteSize = 4; },
                             +[](DeviceControlBlock& d) { d.Parity = 5; }}) {
    DeviceControlBlock bad = before;
    change(bad);
    EXPECT_EQ(port->set_state(bad), ERROR_INVALID_PARAMETER);
  }
  // After four refusals, the rate and byte size are still those read at the start.
  DeviceControlBlock after;
  ASSERT_TRUE(port->get_state(after));
  EXPECT_EQ(after.BaudRate, before.BaudRate);
  EXPECT_EQ(after.ByteSize, before.ByteSize);
}

TEST_F(TermiosSerialTest, BytesTravelBothWaysWithoutWaiting) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  std::uint8_t buffer[16];
  // An empty input queue returns 0 at once instead of blocking.
  EXPECT_EQ(port->read(buffer, sizeof buffer), 0) << "nothing there: no wait";
  // NUL, CR, LF, 0xFF and the XON/XOFF bytes must pass through unchanged, which holds only when
  // the port is in raw mode.
  const std::uint8_t out[] = {0x00, 0x0D, 0x0A, 0xFF, 0x11, 0x13};
  EXPECT_EQ(port->write(out, sizeof out), 6);
  EXPECT_EQ(pty_.read_some(6), std::vector<std::uint8_t>(out, out + 6)) << "raw: nothing translated";
  pty_.write_all({1, 2, 3, 0x0D, 0x03});
  std::uint32_t events = 0;
  // The mask is set after the bytes were written, and the wait still reports EV_RXCHAR for the
  // bytes already waiting.
  port->set_event_mask(EV_RXCHAR);
  ASSERT_TRUE(port->wait_event(events));
  EXPECT_EQ(events, EV_RXCHAR);
  SerialPortStatus status;
  // Seeded with 99 so the later check proves that `clear_errors` wrote 0.
  std::uint32_t errors = 99;
  // Polls for at most 200 tries of 5 ms, about one second, until all five bytes are queued.
  for (int tries = 0; tries < 200 && status.in_queue < 5; ++tries) {
    ASSERT_TRUE(port->clear_errors(errors, status));
    platform::clock().sleep_microseconds(5000);
  }
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.in_queue, 5u);
  EXPECT_EQ(port->read(buffer, 3), 3);
  // Asking for 16 bytes returns the 2 that are left without waiting to fill the buffer.
  EXPECT_EQ(port->read(buffer + 3, sizeof buffer), 2);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), (std::vector<std::uint8_t>{1, 2, 3, 0x0D, 0x03}));
}

TEST_F(TermiosSerialTest, PurgeDropsTheInputTheDeviceHolds) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  pty_.write_all({1, 2, 3, 4});
  SerialPortStatus status;
  std::uint32_t errors = 0;
  // The same polling as above, here until all four bytes are queued.
  for (int tries = 0; tries < 200 && status.in_queue < 4; ++tries) {
    port->clear_errors(errors, status);
    platform::clock().sleep_microseconds(5000);
  }
  ASSERT_EQ(status.in_queue, 4u);
  // Returns 0 on success; afterwards the queue count and a read both show nothing left.
  EXPECT_EQ(port->purge(PURGE_RXABORT | PURGE_RXCLEAR), 0u);
  ASSERT_TRUE(port->clear_errors(errors, status));
  EXPECT_EQ(status.in_queue, 0u);
  std::uint8_t buffer[4];
  EXPECT_EQ(port->read(buffer, 4), 0);
}

TEST_F(TermiosSerialTest, WaitsEndWhenAnotherThreadAsks) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  port->set_event_mask(EV_RXCHAR | EV_ERR);
  std::uint32_t events = 99;
  bool waited = false;
  // The waiter blocks until the main thread sets a zero mask, which ends the wait with true and no
  // events.
  std::thread waiter([&] { waited = port->wait_event(events); });
  port->set_event_mask(0);
  waiter.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(events, 0u) << "ended by the mask, not by an event";

  // A wake given before the wait is used up by the first `wait_writable`, which returns false; the
  // second finds room in the pty and returns true.
  port->wake_writer();
  EXPECT_FALSE(port->wait_writable()) << "a wake given before the wait ends it";
  EXPECT_TRUE(port->wait_writable()) << "room to write";
}

// An arrival is reported once. The next byte raises an event only when the reader took the last
// arrival, by a read or a purge, and then at once: taking it wakes the waiting thread.
TEST_F(TermiosSerialTest, AnArrivalIsReportedAgainOnlyOnceTheReaderTookIt) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  port->set_event_mask(EV_RXCHAR);
  pty_.write_all({7});
  std::uint32_t first = 0;
  ASSERT_TRUE(port->wait_event(first));
  ASSERT_EQ(first, EV_RXCHAR);
  // The event a waiting thread sees for the next byte, sent after `take`; 0 when none came.
  const auto next_event = [&](std::uint8_t byte, const std::function<void()>& take) {
    // 99 means the waiter has not returned yet; the poll below watches for it to change.
    std::atomic<std::uint32_t> seen{99};
    std::thread waiter([&] {
      std::uint32_t events = 0;
      port->wait_event(events);
      seen = events;
    });
    take();
    pty_.write_all({byte});
    // Gives an event up to 40 tries of 5 ms; a zero mask then ends a wait that saw none, and the
    // mask is restored for the next call.
    for (int tries = 0; tries < 40 && seen == 99; ++tries) platform::clock().sleep_microseconds(5000);
    port->set_event_mask(0);
    waiter.join();
    port->set_event_mask(EV_RXCHAR);
    return seen.load();
  };
  std::uint8_t buffer[8];
  // Byte 7 is still unread, so byte 8 raises no event and the waiter ends with 0.
  EXPECT_EQ(next_event(8, [] {}), 0u) << "bytes nobody took raise no second event";
  // The purge drops bytes 7 and 8, so byte 9 raises an event.
  EXPECT_EQ(next_event(9, [&] { port->purge(PURGE_RXCLEAR); }), EV_RXCHAR) << "a purge took them";
  // The read takes only byte 9, since the purge removed the earlier bytes.
  EXPECT_EQ(next_event(10, [&] { EXPECT_EQ(port->read(buffer, sizeof buffer), 1); }), EV_RXCHAR) << "a read took it";
}

TEST_F(TermiosSerialTest, AClosedFarEndFailsTheEventWait) {
  std::unique_ptr<SerialDevice> port = open_port();
  ASSERT_NE(port, nullptr);
  port->set_event_mask(EV_RXCHAR);
  // With the master closed, the wait reports failure instead of blocking.
  pty_.close_master();
  std::uint32_t events = 0;
  EXPECT_FALSE(port->wait_event(events));
}

}  // namespace
}  // namespace vx::platform
