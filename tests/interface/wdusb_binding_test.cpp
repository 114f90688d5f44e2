/*
 * Tests the WD-USB binding: loading the driver library with its fallback, the scan that fills
 * sorted device tables by model, opening by identifier with repeated scans, write framing, taking
 * a device back after it leaves, and cancels during retries. The fixture gives each simulated
 * device its own pod on one simulated bus and clock. ScheduledBus wraps that bus so a device joins
 * only when a chosen scan number starts, which sets how many scans an open needs. Tests that
 * install a ScheduledBus call reset_wdusb_state and install the plain bus again after each case,
 * so no case sees another's open device or bus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/drivers/wdusb_transfer.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"
#include "support/simulated_usb.h"
#include "tests/interface/await_noting_clock.h"

namespace vx {
namespace {

using platform::UsbDeviceId;

// Hands every call to the simulated bus; the devices queued here attach when the scan of that number starts.
class ScheduledBus final : public platform::UsbBus {
 public:
  // Only a reference is held, so the wrapped simulated bus must outlive this object.
  explicit ScheduledBus(sim::SimUsbBus& bus) : bus_(bus) {}
  // The count goes up before the queue is checked, so scans are numbered from 1. An entry for scan
  // 3 attaches its device as the third start begins, just before the real scan. Entries are never
  // removed, but each one matches only once because the count only grows.
  bool start(std::uint16_t vendor, std::uint16_t product, platform::UsbBusEvents& events) override {
    ++starts;
    for (const auto& [scan, device] : pending) {
      if (scan == starts) bus_.attach(device);
    }
    return bus_.start(vendor, product, events);
  }
  void stop() override { bus_.stop(); }
  std::uint32_t set_interface(UsbDeviceId d, std::uint8_t i, std::uint8_t a) override {
    return bus_.set_interface(d, i, a);
  }
  std::uint32_t reset_pipe(UsbDeviceId d, std::uint8_t p) override { return bus_.reset_pipe(d, p); }
  // Passed through unchanged, so transfers behave exactly as on the simulated bus.
  std::uint32_t transfer(UsbDeviceId d, std::uint8_t p, bool r, std::span<std::uint8_t> b, std::uint32_t& t,
                         std::uint32_t ms) override {
    return bus_.transfer(d, p, r, b, t, ms);
  }

  // The number of scans started so far, which tests compare with the number of scans the open
  // should have needed.
  int starts = 0;
  // Pairs of scan number and device, filled by the tests before the scan they target.
  std::vector<std::pair<int, UsbDeviceId>> pending;

 private:
  sim::SimUsbBus& bus_;
};

class WdusbBindingTest : public testing::Test {
 protected:
  // Every pod shares the simulated clock, so any wait in the binding advances the same time the
  // tests measure. Passing attached as false registers a device that is not on the bus yet.
  UsbDeviceId add_device(const std::string& information, bool attached = true, std::uint16_t product = 2) {
    pods_.push_back(std::make_unique<sim::Pod>(sim::PodConfig{}, nullptr, &usb_.clock));
    pods_.back()->keep_wire_log(true);
    return usb_.usb.add({information, sim::scenario_default_vendor, product, pods_.back().get()}, attached);
  }
  // Works only if device ids are handed out from 1 in the order add_device is called, matching
  // pods_. at() throws for any other id.
  sim::Pod& pod(UsbDeviceId device) { return *pods_.at(device - 1); }

  // Captures the status lines, so tests can check which reports the binding printed.
  test::ScopedStatusOutput status_;
  test::SimulatedUsb usb_;
  std::vector<std::unique_ptr<sim::Pod>> pods_;
};

TEST_F(WdusbBindingTest, LoadsTheManagerLibraryElseTheWinDriverOne) {
  load_usb_driver_dll();
  EXPECT_TRUE(wdusb_library().loaded);
  EXPECT_EQ(wdusb_library().file_name, "VXUSBMGR.DLL");

  // Resetting lets the loader run again. The manager library is then hidden, so only the WinDriver
  // fallback can load, and no status line is printed for the fallback.
  reset_wdusb_library();
  platform::hide_builtin_library("VXUSBMGR.DLL");
  load_usb_driver_dll();
  EXPECT_TRUE(wdusb_library().loaded);
  EXPECT_EQ(wdusb_library().file_name, "WDAPI900.DLL");
  EXPECT_TRUE(status_.lines().empty());
}

TEST_F(WdusbBindingTest, AMissingEntryIsReportedForEveryLibraryTried) {
  platform::hide_builtin_entry("VXUSBMGR.DLL", "WDU_Transfer");
  platform::hide_builtin_entry("WDAPI900.DLL", "WDU_Transfer");
  load_usb_driver_dll();
  EXPECT_FALSE(wdusb_library().loaded);
  // With the entry hidden from both libraries, nothing is loaded and four copies of the same line
  // are expected.
  EXPECT_EQ(status_.lines(), std::vector<std::string>(4, "WDU_Transfer not found in VLX WD-USB DLL."));
  // Without a library a scan finds nothing and every transfer is refused.
  add_device("VLX,USB-QX-12 : USB Quorvex,QX0001");
  // The device is on the bus, yet with no library the scan lists nothing.
  wdusb_enumerate();
  EXPECT_EQ(wdusb_interface_count(), 0);
  EXPECT_FALSE(wdusb_open_device("QX0001"));
  EXPECT_FALSE(wdusb_write(std::vector<std::uint8_t>{1}));
}

TEST_F(WdusbBindingTest, OldSystemsLoadNothing) {
  // Reporting NT 4.0 makes the loader run and mark itself done while loading nothing and leaving
  // the handle at 0.
  platform::set_os_version({platform::OsPlatform::windows_nt, 4, 0, 0, {}});
  load_usb_driver_dll();
  EXPECT_TRUE(wdusb_library().loader_has_run);
  EXPECT_FALSE(wdusb_library().loaded);
  EXPECT_EQ(wdusb_library().library, 0u);
}

// The sentinel shows that the exact spelling of the model field decides the table. "VLX, USB-QX-12
// …" with no (FS) is left out, while the same text ending in (FS) counts as an interface.
TEST_F(WdusbBindingTest, EnumerationSortsByNameAndClassifiesByModel) {
  const std::string sentinel = "fafhasdfuiasdhfuiasdn fico shr";
  struct Case {
    std::string information;
    const char* table;  // "interface", "programmer" or ""
  };
  const Case cases[] = {
      {"VLX,USB-QX-12 : USB Quorvex,QXB", "interface"},
      {"VLX,USB-QX-12 REF : USB Quorvex,QXA", "interface"},
      {"VLX, USB-QX-12 " + sentinel + ",QXS", ""},
      {"VLX,USB-QX-12 " + sentinel + " (FS),QXF", "interface"},
      {"VLX,Universal (FS),QXU", "interface"},
      {"VLX, 0 TAMBERLY PRO,PRO1", "programmer"},
      {"VLX,Something else,OTH", ""},
      {"", ""},  // does not answer the identification request
  };
  for (const Case& c : cases) add_device(c.information);
  // Registered but never attached, so it stays out of every table. That is why the raw count below
  // is 8, not 9.
  add_device("VLX,USB-QX-12 : hidden,QXC", false);
  load_usb_driver_dll();
  wdusb_enumerate();
  const WdusbDeviceTable& interfaces = wdusb_state().interfaces;
  // The four interface names are QXB, QXA, QXF and QXU. Sorting by name puts QXA first even though
  // it was added second.
  ASSERT_EQ(interfaces.count, 4);
  EXPECT_EQ(interfaces.name(1), "QXA");
  EXPECT_EQ(interfaces.name(2), "QXB");
  EXPECT_EQ(interfaces.name(3), "QXF");
  EXPECT_EQ(interfaces.name(4), "QXU");
  EXPECT_EQ(interfaces.line(1), "VLX,USB-QX-12 REF : USB Quorvex,QXA");
  ASSERT_EQ(wdusb_programmer_count(), 1);
  EXPECT_EQ(wdusb_state().programmers.identifier(1), "PRO1");
  // The silent device was listed under its handle, as model UNKNOWN.
  std::lock_guard lock(wdusb_mutex());
  const WdusbDeviceTable& raw = wdusb_state().raw;
  ASSERT_EQ(raw.count, 8);
  // The silent device gets an eight-character name taken from its handle, placed where the model
  // and name fields would be.
  EXPECT_EQ(raw.line(8), "VLX,UNKNOWN," + raw.name(8).str() + ",,,,,");
  EXPECT_EQ(raw.name(8).size(), 8u);
}

TEST_F(WdusbBindingTest, AttachOrderDoesNotChangeTheTableOrder) {
  add_device("VLX,USB-QX-12,B");
  add_device("VLX,USB-QX-12,A");
  add_device("VLX,USB-QX-12,C");
  load_usb_driver_dll();
  wdusb_enumerate();
  const WdusbDeviceTable& interfaces = wdusb_state().interfaces;
  ASSERT_EQ(interfaces.count, 3);
  EXPECT_EQ(interfaces.name(1).str() + interfaces.name(2).str() + interfaces.name(3).str(), "ABC");
}

TEST_F(WdusbBindingTest, NamesAndIdentifiersFollowTheInformationFields) {
  struct Case {
    std::string information;
    const char* name;
    const char* identifier;
  };
  // The identifier is the first field, trimmed and upper-cased ("acme " becomes "ACME"), unless
  // the name field repeats it. The name is the third field, trimmed. A 60-character name gives an
  // empty name, which sorts first, and an identifier cut to 50 characters.
  const Case cases[] = {
      {"VLX,USB-QX-12,QX0042,rest", "QX0042", "QX0042"},
      {"acme ,USB-QX-12, QX0043 ", "QX0043", "ACME"},
      {"VLX,USB-QX-12," + std::string(60, 'N'), "", ""},
  };
  for (const Case& c : cases) add_device(c.information);
  load_usb_driver_dll();
  wdusb_enumerate();
  const WdusbDeviceTable& interfaces = wdusb_state().interfaces;
  ASSERT_EQ(interfaces.count, 3);
  EXPECT_EQ(interfaces.identifier(1), "N" + std::string(49, 'N'));
  EXPECT_EQ(interfaces.name(2), "QX0042");
  EXPECT_EQ(interfaces.identifier(2), "QX0042");
  EXPECT_EQ(interfaces.name(3), "QX0043");
  EXPECT_EQ(interfaces.identifier(3), "ACME");
}

TEST_F(WdusbBindingTest, NineteenDevicesAtMostAndOnlyTheConfiguredVendor) {
  // Names QX10 to QX30 plus one device from another vendor go in. Only 19 are listed, so the 19th
  // is QX28 and QX29, QX30 and the foreign device are missing.
  for (int i = 0; i < 21; ++i) add_device("VLX,USB-QX-12,QX" + std::to_string(10 + i));
  usb_.usb.add({"VLX,USB-QX-12,FOREIGN", 0x1234, 2, nullptr});
  load_usb_driver_dll();
  wdusb_enumerate();
  EXPECT_EQ(wdusb_interface_count(), 19);
  EXPECT_EQ(wdusb_state().interfaces.name(19), "QX28");
}

TEST_F(WdusbBindingTest, OpenFindsTheDeviceByItsIdentifier) {
  add_device("VLX,USB-QX-12,QX0001");
  const UsbDeviceId second = add_device("VLX,USB-QX-12,QX0002");
  load_usb_driver_dll();
  test::SimulatedUsb::record_trace();
  // A first-scan success writes no trace lines. It also remembers the name and allows the device
  // to be opened again by name later.
  ASSERT_TRUE(wdusb_open_device("QX0002"));
  EXPECT_TRUE(test::SimulatedUsb::trace_lines().empty());
  EXPECT_TRUE(wdusb_state().re_open_allowed);
  EXPECT_EQ(wdusb_state().remembered_name, "QX0002");
  // The pod answers this four-byte command with a five-byte reply starting 0xEE. Its wire log
  // shows that the second device, not the first, received it.
  ASSERT_TRUE(wdusb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}));
  std::array<std::uint8_t, 1280> reply{};
  std::int32_t length = 0;
  ASSERT_TRUE(wdusb_read(reply, length, 250));
  EXPECT_EQ(length, 5);
  EXPECT_EQ(reply[0], 0xEE);
  EXPECT_EQ(pod(second).wire_log().size(), 1u);
  // Closing clears the re-open permission, so a later write fails instead of looking for the
  // device again.
  wdusb_close();
  EXPECT_FALSE(wdusb_state().re_open_allowed);
  EXPECT_FALSE(wdusb_write(std::vector<std::uint8_t>{1}));
}

TEST_F(WdusbBindingTest, OpenRetriesUpToSevenScansWithATraceLineAfterEachFailure) {
  struct Case {
    int found_on_scan;  // 0: never
    std::vector<std::string> lines;
  };
  // A line follows every failed scan except the last. Finding the device on scan 3 leaves two
  // lines, and never finding it uses all seven scans and leaves six lines.
  const Case cases[] = {
      {1, {}},
      {3, {"Failed 1st Open.", "Failed 2st Open."}},
      {0,
       {"Failed 1st Open.", "Failed 2st Open.", "Failed 3rd Open.", "Failed 4th Open.", "Failed 5th Open.",
        "Failed 6th Open."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found_on_scan);
    test::SimulatedUsb usb;
    ScheduledBus bus(usb.usb);
    platform::install_usb_bus(&bus);
    sim::Pod device_pod(sim::PodConfig{}, nullptr, &usb.clock);
    const UsbDeviceId device =
        usb.usb.add({"VLX,USB-QX-12,QX0007", sim::scenario_default_vendor, 2, &device_pod}, false);
    if (c.found_on_scan != 0) bus.pending.emplace_back(c.found_on_scan, device);
    load_usb_driver_dll();
    test::SimulatedUsb::record_trace();
    EXPECT_EQ(wdusb_open_device("QX0007"), c.found_on_scan != 0);
    EXPECT_EQ(test::SimulatedUsb::trace_lines(), c.lines);
    EXPECT_EQ(bus.starts, c.found_on_scan != 0 ? c.found_on_scan : 7);
    reset_wdusb_state();
    platform::install_usb_bus(&usb.usb);
  }
}

TEST_F(WdusbBindingTest, TheFirstAttachDelayHoldsBackTheAttachCallback) {
  add_device("VLX,USB-QX-12,QX0001");
  load_usb_driver_dll();
  // The delay is in milliseconds. With 2000, the simulated clock must move at least 2,000,000,000
  // ns before the open returns.
  set_attach_delay_1(2000);
  const std::uint64_t before = usb_.clock.now_nanoseconds();
  ASSERT_TRUE(wdusb_open_device("QX0001"));
  EXPECT_GE(usb_.clock.now_nanoseconds() - before, 2'000'000'000u);
}

TEST_F(WdusbBindingTest, FramesUpTo252BytesAreShortLongerOnesAreLongAndCut) {
  struct Case {
    std::size_t payload;
    std::uint16_t product;
    std::size_t command_seen;
  };
  // Up to 252 bytes is sent as a short frame and from 253 bytes as a long one, on either product.
  // 1276 bytes is the most that arrives, so 2000 is cut to 1276. The bus never reports a malformed
  // frame.
  const Case cases[] = {{252, 2, 252}, {253, 2, 253}, {253, 1, 253}, {1276, 2, 1276}, {2000, 2, 1276}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.payload << " bytes, product " << c.product);
    test::SimulatedUsb usb;
    sim::Pod device_pod(sim::PodConfig{}, nullptr, &usb.clock);
    device_pod.keep_wire_log(true);
    usb.usb.add({"VLX,USB-QX-12,QX0001", sim::scenario_default_vendor, c.product, &device_pod});
    load_usb_driver_dll();
    ASSERT_TRUE(wdusb_open_device("QX0001"));
    std::vector<std::uint8_t> payload(c.payload, 0x90);
    ASSERT_TRUE(wdusb_write(payload));
    ASSERT_EQ(device_pod.wire_log().size(), 1u);
    EXPECT_EQ(device_pod.wire_log()[0].command.size(), c.command_seen);
    EXPECT_EQ(usb.usb.malformed_frames(), 0u);
  }
}

TEST_F(WdusbBindingTest, EmptyWritesAndReadsWithoutADeviceFailAtOnce) {
  std::array<std::uint8_t, 1280> reply{};
  // Starting at 9 shows that a failed read with no device sets the length to 0.
  std::int32_t length = 9;
  EXPECT_FALSE(wdusb_read(reply, length, 250));
  EXPECT_EQ(length, 0);
  add_device("VLX,USB-QX-12,QX0001");
  load_usb_driver_dll();
  ASSERT_TRUE(wdusb_open_device("QX0001"));
  EXPECT_FALSE(wdusb_write({}));
  // Nothing was asked: the read waits out its time-out.
  const std::uint64_t before = usb_.clock.now_nanoseconds();
  EXPECT_FALSE(wdusb_read(reply, length, 250));
  EXPECT_GE(usb_.clock.now_nanoseconds() - before, 250'000'000u);
}

TEST_F(WdusbBindingTest, TheTakenDeviceIsTakenAgainWhenItReturns) {
  const UsbDeviceId device = add_device("VLX,USB-QX-12,QX0001");
  const UsbDeviceId other = add_device("VLX,USB-QX-12,QX0002");
  load_usb_driver_dll();
  ASSERT_TRUE(wdusb_open_device("QX0001"));
  // Another device leaving changes nothing for the open one.
  usb_.usb.detach(other);
  ASSERT_TRUE(wdusb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}));
  std::int32_t listed = 0;
  {
    std::lock_guard lock(wdusb_mutex());
    // Remembers the raw count so the check after the device returns can show no new entry was
    // added.
    listed = wdusb_state().raw.count;
  }
  usb_.usb.detach(device);
  // The write after this re-attach must succeed without a new open, and afterwards the detached
  // flag must be clear.
  usb_.usb.attach(device);
  ASSERT_TRUE(wdusb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}));
  std::array<std::uint8_t, 1280> reply{};
  std::int32_t length = 0;
  EXPECT_TRUE(wdusb_read(reply, length, 250));
  EXPECT_EQ(length, 5);
  std::lock_guard lock(wdusb_mutex());
  EXPECT_EQ(wdusb_state().raw.count, listed);  // its return added nothing to the tables
  EXPECT_FALSE(wdusb_state().detached);
}

TEST_F(WdusbBindingTest, ADeviceThatStaysAwayIsOpenedAgainByName) {
  struct Case {
    bool returns;
    const char* result;
  };
  for (const Case c : {Case{true, "Result = TRUE"}, Case{false, "Result = FALSE"}}) {
    SCOPED_TRACE(c.result);
    test::SimulatedUsb usb;
    ScheduledBus bus(usb.usb);
    platform::install_usb_bus(&bus);
    sim::Pod device_pod(sim::PodConfig{}, nullptr, &usb.clock);
    const UsbDeviceId device = usb.usb.add({"VLX,USB-QX-12,QX0001", sim::scenario_default_vendor, 2, &device_pod});
    load_usb_driver_dll();
    ASSERT_TRUE(wdusb_open_device("QX0001"));
    usb.usb.detach(device);
    // The device returns on the next scan the re-open starts, or not at all. re_open_allowed ends
    // up matching that outcome.
    if (c.returns) bus.pending.emplace_back(bus.starts + 1, device);
    test::SimulatedUsb::record_trace();
    EXPECT_EQ(wdusb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}), c.returns);
    const std::vector<std::string>& lines = test::SimulatedUsb::trace_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Attempting to re-open the device...");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.result), lines.end());
    EXPECT_EQ(wdusb_state().re_open_allowed, c.returns);
    reset_wdusb_state();
    platform::install_usb_bus(&usb.usb);
  }
}

// A device gone from the bus is waited for, then looked for again by name: neither wait is cut,
// and past the display's pace the watchdog waits for the device's answer until they end.
TEST_F(WdusbBindingTest, WaitingForADeviceToComeBackKeepsTheWatchdogWaiting) {
  const UsbDeviceId device = add_device("VLX,USB-QX-12,QX0001");
  load_usb_driver_dll();
  ASSERT_TRUE(wdusb_open_device("QX0001"));
  usb_.usb.detach(device);
  std::vector<test::AwaitNotingClock::Sleep> sleeps;
  {
    test::AwaitNotingClock noting(usb_.clock);
    EXPECT_FALSE(wdusb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}));
    sleeps = noting.sleeps;
  }
  std::size_t long_sleeps = 0;
  // The first sleep is skipped. Each later sleep of 100 ms or more must be an awaited one, and at
  // least 14 are expected from the wait for the device to return.
  for (std::size_t i = 1; i < sleeps.size(); ++i) {
    if (sleeps[i].microseconds < 100'000) continue;
    ++long_sleeps;
    EXPECT_TRUE(sleeps[i].awaited) << "sleep " << i << " of " << sleeps[i].microseconds << " us";
  }
  EXPECT_GE(long_sleeps, 14u) << "the detach wait's 100 ms steps";
  // Once the write ends, nothing is left waiting for an answer from the interface.
  EXPECT_FALSE(interface_answer_awaited());
}

// The main thread's retries of a transfer that failed take a cancel at the display's pace where the
// run may end: a device that stays away does not hold a cancel for the transfer's 3 s. The wait
// for the device to come back before them is never cut. Under a hold every retry runs.
TEST_F(WdusbBindingTest, TheRetriesOfAFailedTransferTakeACancel) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "under a hold" : "where the run may end");
    test::SimulatedUsb usb;
    sim::Pod device_pod(sim::PodConfig{}, nullptr, &usb.clock);
    const UsbDeviceId device = usb.usb.add({"VLX,USB-QX-12,QX0001", sim::scenario_default_vendor, 2, &device_pod});
    load_usb_driver_dll();
    ASSERT_TRUE(wdusb_open_device("QX0001"));
    usb.usb.detach(device);
    // Not looked for again by name: the transfer is tried again until its time-out.
    wdusb_state().re_open_allowed = false;
    const test::ScopedStatusOutput status;
    // The cancel is already set when the retries start. Without a hold it ends the write with a
    // CommandException and the two cancel lines. Under a hold the write simply fails and nothing
    // is printed.
    run_state().waits_take_cancel = true;
    run_state().abort_flag = true;
    std::optional<CancelHold> hold;
    if (held) hold.emplace();
    bool ended = false;
    try {
      EXPECT_FALSE(wdusb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}));
    } catch (const CommandException&) {
      ended = true;
    }
    EXPECT_EQ(ended, !held);
    const std::vector<std::string> cancel_lines = {"Canceled by user.", "ERROR 1 during script!"};
    EXPECT_EQ(status.lines(), held ? std::vector<std::string>{} : cancel_lines);
    // The hold is dropped before the application and binding are reset, so the next case starts
    // with no hold.
    hold.reset();
    ws::reset_application();
    reset_wdusb_state();
  }
}

}  // namespace
}  // namespace vx
