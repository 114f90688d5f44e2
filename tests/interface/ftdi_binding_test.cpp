/*
 * Exercises the binding to the FTDI USB library over simulated devices: which of the maker's
 * interfaces are listed and how many, what happens when the library or one of its entries is
 * missing, and opening, writing, reading and resetting a device. add_interface makes a pod on the
 * simulated USB clock, keeps it in pods_, and registers a device answering through it. Devices
 * must be added before start_ftdi_binding takes the listing; later ones show only after
 * ft_list_devices. Frames go out from link_state().usb_frame and replies land in
 * link_state().usb_reply.
 */
#include "interface/drivers/ftdi_binding.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/usb/usb_time.h"
#include "support/recording_list_view.h"
#include "support/simulated_usb.h"

namespace vx {
namespace {

class FtdiBindingTest : public testing::Test {
 protected:
  // Returns the registered device so a test can watch its open_ports count.
  sim::SimFtdiDevice& add_interface(const std::string& serial, const std::string& description) {
    pods_.push_back(std::make_unique<sim::Pod>(sim::PodConfig{}, nullptr, &usb_.clock));
    return usb_.ftdi.add({serial, description, pods_.back().get()});
  }
  // One interface opened, with an eight-byte frame that it answers with five bytes ready to send.
  std::uint32_t open_one_with_a_frame() {
    add_interface("VX3000001", "VLX one");
    start_ftdi_binding();
    EXPECT_EQ(ft_device_count(), 1);
    EXPECT_TRUE(ft_open_device(1));
    // The last four bytes are the command {4, 0x40, 0x58, 4}; the pod answers with "\xEE" then
    // "5.12", five bytes.
    const std::uint8_t frame[] = {0xAA, 0x55, 0x00, 0x04, 0x04, 0x40, 0x58, 0x04};
    std::copy(std::begin(frame), std::end(frame), link_state().usb_frame.begin());
    return sizeof frame;
  }

  test::ScopedStatusOutput status_;
  test::SimulatedUsb usb_;
  std::vector<std::unique_ptr<sim::Pod>> pods_;
};

// Only serial numbers starting VX and descriptions starting VLX are taken, in either letter case;
// the short pair fails the prefix, so two of five are listed, kept in the case they came with.
TEST_F(FtdiBindingTest, ListsTheMakersInterfacesWhateverTheCase) {
  add_interface("VX3000001", "VLX USB BDM");
  add_interface("vx3000002", "Vlx usb bdm");
  add_interface("AB1234567", "VLX USB BDM");  // not the maker's serial
  add_interface("VX3000004", "Other cable");  // not the maker's description
  add_interface("VX", "VLX");                 // too short for the prefix
  start_ftdi_binding();
  ASSERT_TRUE(ftdi_binding().loaded);
  EXPECT_EQ(ft_device_count(), 2);
  EXPECT_EQ(ftdi_binding().serial_numbers[0], "VX3000001");
  EXPECT_EQ(ftdi_binding().descriptions[1], "Vlx usb bdm");
}

TEST_F(FtdiBindingTest, KeepsNineteenInterfacesAndFortyNineCharactersOfADescription) {
  // Twenty devices, serials VX3100 to VX3119, each description 84 characters; the table stops at
  // nineteen, so index 18 holds VX3118.
  for (int i = 0; i < 20; ++i) add_interface("VX3" + std::to_string(100 + i), "VLX " + std::string(80, 'd'));
  start_ftdi_binding();
  EXPECT_EQ(ft_device_count(), 19);
  EXPECT_EQ(ftdi_binding().serial_numbers[18], "VX3118");
  // The listing writes 63 characters; the table keeps 49.
  EXPECT_EQ(ftdi_binding().descriptions[0].size(), 49u);
}

// The count is taken when the binding starts and then kept; the second device appears only after
// ft_list_devices lists again.
TEST_F(FtdiBindingTest, CountIsListedOnceUntilTheScanListsAgain) {
  add_interface("VX3000001", "VLX one");
  start_ftdi_binding();
  EXPECT_EQ(ft_device_count(), 1);
  add_interface("VX3000002", "VLX two");
  EXPECT_EQ(ft_device_count(), 1);
  ft_list_devices();
  EXPECT_EQ(ft_device_count(), 2);
}

// With the library hidden the count is 0, opening fails, the queue, write and read calls return 0,
// and last_status reads 7 after each of them.
TEST_F(FtdiBindingTest, WithoutTheLibraryNothingIsListedAndEveryCallAnswersSeven) {
  add_interface("VX3000001", "VLX one");
  platform::hide_builtin_library("VXUSBV1.dll");
  start_ftdi_binding();
  EXPECT_FALSE(ftdi_binding().loaded);
  EXPECT_EQ(ft_device_count(), 0);
  EXPECT_EQ(ftdi_binding().last_status, 7u);
  EXPECT_FALSE(ft_open_device(1));
  EXPECT_EQ(ft_rx_queue_count(), 0u);
  EXPECT_EQ(ftdi_binding().last_status, 7u);
  EXPECT_EQ(ft_write(4), 0u);
  EXPECT_EQ(ftdi_binding().last_status, 7u);
  EXPECT_EQ(ft_read(4), 0u);
  EXPECT_EQ(ftdi_binding().last_status, 7u);
}

// Win32s 3.10, Windows 9x 4.0 and NT 4.0 each leave the library unloaded; the binding is reset
// between them so every version starts from nothing.
TEST_F(FtdiBindingTest, OldSystemsLoadNoLibrary) {
  add_interface("VX3000001", "VLX one");
  for (const platform::OsVersion& version : {platform::OsVersion{platform::OsPlatform::win32s, 3, 10, 0, {}},
                                            platform::OsVersion{platform::OsPlatform::windows_9x, 4, 0, 0, {}},
                                            platform::OsVersion{platform::OsPlatform::windows_nt, 4, 0, 0, {}}}) {
    platform::set_os_version(version);
    reset_ftdi_binding();
    start_ftdi_binding();
    EXPECT_FALSE(ftdi_binding().loaded);
    EXPECT_EQ(ft_device_count(), 0);
  }
}

TEST_F(FtdiBindingTest, AMissingEntryIsReportedPerSlotAndDisablesTheLibrary) {
  struct Case {
    const char* entry;
    std::vector<std::string> lines;
  };
  // One load attempt reports FT_ListDevices twice and FT_Purge once; the expected lines are then
  // doubled for the second attempt.
  const Case cases[] = {
      {"FT_Purge", {"FT_Purge not found in VLX USB-FTDI DLL."}},
      {"FT_ListDevices",
       {"FT_ListDevices not found in VLX USB-FTDI DLL.", "FT_ListDevices not found in VLX USB-FTDI DLL."}},
  };
  add_interface("VX3000001", "VLX one");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    status_output().lines.clear();
    // The library layer and the binding are reset first so each case hides only its own entry on a
    // fresh load.
    platform::reset_dynlib();
    reset_ftdi_binding();
    platform::hide_builtin_entry("VXUSBV1.dll", c.entry);
    start_ftdi_binding();
    // Both the program's directory and the bare name were tried.
    std::vector<std::string> expected = c.lines;
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(status_.lines(), expected);
    EXPECT_FALSE(ftdi_binding().loaded);
    // The library handle stays set although loaded is false, and nothing is counted.
    EXPECT_NE(ftdi_binding().library, 0u);
    EXPECT_EQ(ft_device_count(), 0);
  }
}

TEST_F(FtdiBindingTest, OpeningAnotherInterfaceClosesTheFirst) {
  const sim::SimFtdiDevice& first = add_interface("VX3000001", "VLX one");
  const sim::SimFtdiDevice& second = add_interface("VX3000002", "VLX two");
  start_ftdi_binding();
  ASSERT_EQ(ft_device_count(), 2);
  // Device numbers run from 1 to the count, so 0, 3 and -1 are refused.
  for (const std::int32_t bad : {0, 3, -1}) EXPECT_FALSE(ft_open_device(bad)) << bad;
  ASSERT_TRUE(ft_open_device(1));
  EXPECT_EQ(first.open_ports, 1u);
  // Opening the second device releases the first one's port before taking its own.
  ASSERT_TRUE(ft_open_device(2));
  EXPECT_EQ(first.open_ports, 0u);
  EXPECT_EQ(second.open_ports, 1u);
  ft_close_device();
  EXPECT_EQ(second.open_ports, 0u);
  EXPECT_FALSE(ftdi_binding().open);
}

TEST_F(FtdiBindingTest, FramesGoOutWholeAndRepliesComeBackThroughTheQueue) {
  const std::uint32_t frame_size = open_one_with_a_frame();
  ASSERT_FALSE(HasFailure());
  const std::uint64_t before = usb_.clock.now_nanoseconds();
  EXPECT_EQ(ft_write(frame_size), frame_size);
  // The round trip, and one packet each way.
  EXPECT_EQ(usb_.clock.now_nanoseconds() - before, 1'000'000u + 2 * sim::usb_bus_ns(64));
  EXPECT_EQ(ft_rx_queue_count(), 5u);
  EXPECT_EQ(ft_read(5), 5u);
  EXPECT_EQ(std::string(link_state().usb_reply.begin(), link_state().usb_reply.begin() + 5), "\xEE" "5.12");
  EXPECT_EQ(ftdi_binding().last_status, 0u);

  // A reset purges what was not read.
  ft_write(frame_size);
  // The write leaves a five-byte reply unread; the reset empties the queue.
  ft_reset_device();
  EXPECT_EQ(ft_rx_queue_count(), 0u);
  // Counts past the buffers are cut to them.
  EXPECT_EQ(ft_read(100'000), 0u);
}

// A read takes what the queue status found and waits for nothing more: a reply is waited for by
// the caller's answer poll, which the run's watchdog follows, never by the driver's own time-out.
TEST_F(FtdiBindingTest, AReadTakesWhatHasComeInAndWaitsForNoMore) {
  const std::uint32_t frame_size = open_one_with_a_frame();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(ft_write(frame_size), frame_size);
  ASSERT_EQ(ft_rx_queue_count(), 5u);
  const std::uint64_t before = usb_.clock.now_nanoseconds();
  // Eight bytes asked, five queued: the read returns five at once and a further read of one
  // returns 0 instead of waiting, which the clock check confirms.
  EXPECT_EQ(ft_read(8), 5u);
  EXPECT_EQ(ft_read(1), 0u);
  EXPECT_LT(usb_.clock.now_nanoseconds() - before, 100'000'000u) << "the driver's 3 s read time-out was waited";
  EXPECT_EQ(ftdi_binding().last_status, 0u);
}

}  // namespace
}  // namespace vx
