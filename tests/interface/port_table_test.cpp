/*
 * Tests the port table and the names listed for it. The cases bear out these ranges: 1–9 parallel,
 * 11–19 PCI cards, 21–39 USB interfaces, 41–59 COM, 61–99 Ethernet, 101–119 USB programmers, with
 * 0, 10, 20, 40, 60, 100 and 120 invalid. SCAN_PORTS fills the table and counts once, until
 * ports_scanned is cleared, and offers names to a RecordingPortList filtered by its mask;
 * LOAD_PORT_DRIVER opens one port, and a failed open of an existing port leaves none open. User
 * parallel and Ethernet addresses live in registry keys; the last fixture runs discovery against a
 * loopback peer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/kstring.h"
#include "interface/drivers/ftdi_binding.h"
#include "interface/drivers/usb_models.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/link_state.h"
#include "interface/port_counts.h"
#include "interface/port_state.h"
#include "interface/port_table.h"
#include "interface/serial_transport.h"
#include "interface/user_port_lists.h"
#include "platform/registry.h"
#include "support/simulated_cable.h"
#include "support/new_usb_model.h"
#include "support/simulated_usb.h"
#include "tests/interface/port_test_support.h"
#include "tests/interface/sap_test_support.h"

namespace vx {
namespace {

using port_testing::RecordingPortList;
using sap_testing::ScriptedPeer;

// One parallel cable at 0x378 and one PCI card, empty USB buses, no Ethernet scan.
class PortTableTest : public ::testing::Test {
 protected:
  // With the Ethernet scan off a scan broadcasts nothing; the separate PortScanEthernetTest
  // fixture leaves it as it is.
  void SetUp() override { port_table().ethernet_scan_enabled = false; }

  // Fills the binding's table by hand and marks it listed, so the count is not taken again from
  // the simulated bus. Serials are "VX30000" plus n: n = 1 gives VX300001 and n = 11 gives
  // VX3000011, as the names test expects.
  static void fill_ftdi_table(std::int32_t count) {
    FtdiBinding& ftdi = ftdi_binding();
    ftdi.listed = true;
    ftdi.device_count = count;
    for (std::int32_t n = 1; n <= count; ++n) {
      ftdi.serial_numbers[static_cast<std::size_t>(n - 1)] = "VX30000" + std::to_string(n);
      ftdi.descriptions[static_cast<std::size_t>(n - 1)] = "VLX USB BDM";
    }
  }
  // The USB part of the port list with one interface of that description, serial number S1.
  static std::vector<std::string> listed_usb_interface(const std::string& description) {
    // One interface at port 21 with serial S1, present and counted, and the table marked as
    // scanned so the list is built from these values; mask 4 keeps only USB interfaces.
    fill_ftdi_table(1);
    ftdi_binding().serial_numbers[0] = "S1";
    ftdi_binding().descriptions[0] = ShortText(description);
    port_table().values[21] = PortTable::present;
    port_counts().found_usb_interface_count = 1;
    port_table().ports_scanned = true;
    RecordingPortList list;
    list.mask = 4;
    FILL_PORT_LIST();
    return list.items;
  }
  static std::optional<platform::RegistryKey> ethernet_key() {
    // Opens the user's Ethernet key, creating it if absent; callers dereference the result
    // directly.
    return platform::Registry::current_user().create_key(user_ethernet_key);
  }
  // Every value of the key gone, as before the user stored any.
  static void empty_key(std::string_view path) {
    // Deletes every value so each case starts from an empty key, whatever earlier tests stored.
    const std::optional<platform::RegistryKey> key = platform::Registry::current_user().create_key(path);
    ASSERT_TRUE(key);
    for (const std::string& name : key->value_names()) ASSERT_TRUE(key->delete_value(name));
  }

  test::SimulatedCable cable_;
  test::SimulatedUsb usb_;
  port_testing::ScopedPortUnit unit_;
};

// The name depends on the port range and the presence passed in: 0 or negative gives a Not
// Detected text, a parallel port shows four hex digits and a PCI card eight, a USB port with
// nothing listed reads "Not Detected.", and range starts and 120 are invalid.
TEST_F(PortTableTest, PortNamesWithoutDevices) {
  port_table().values[1] = 0x378;
  port_table().ethernet[0] = {"127.0.0.2", "Tamberly Pro", false};
  struct Case {
    int port;
    std::int32_t presence;
    const char* name;
  } cases[] = {
      {1, 0x378, "LPT1 : Parallel Port 1 (Address $0378)"},
      {2, 0, "LPT2 : Parallel Port 2 (Not Detected)"},
      {11, 0x00012340, "PCI1 : BDM Fulgrin Card 1 (Address $00012340)"},
      {19, 0, "PCI9 : BDM Fulgrin Card 9 (Not Detected)"},
      {21, 0, "USB1 : Not Detected."},
      {21, -1, "USB1 : Not Detected."},
      {41, 256, "COM1 : Serial Port 1"},
      {59, 0, "COM19 : Serial Port 19 (Not Detected)"},
      {61, 256, "127.0.0.2  :  Tamberly Pro"},
      {61, -5, "Ethernet Device : Not Detected."},
      {101, 0, "USB1 : Not Detected."},
      {0, 256, "Port0 is Invalid."},
      {10, 256, "Port10 is Invalid."},
      {20, 256, "Port20 is Invalid."},
      {40, 256, "Port40 is Invalid."},
      {60, 256, "Port60 is Invalid."},
      {100, 256, "Port100 is Invalid."},
      {120, 256, "Port120 is Invalid."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GET_PORT_NAME(static_cast<std::uint8_t>(c.port), c.presence), c.name) << "port " << c.port;
  }
}

// The parallel text comes from the table, cut to four hex digits (0x12378 gives $2378), while the
// PCI text shows the presence as a 32-bit value, so -2 gives $FFFFFFFE; a COM port gives its
// number, an Ethernet port its address with presence 256 but not -1, and USB and invalid ports
// nothing.
TEST_F(PortTableTest, AddressTextsOfPresentPortsOnly) {
  port_table().values[1] = 0x12378;
  port_table().ethernet[0] = {"127.0.0.2", "Tamberly Pro", false};
  struct Case {
    int port;
    std::int32_t presence;
    const char* text;
  } cases[] = {
      {1, 1, "$2378"},   {1, 0, ""},         {11, -2, "$FFFFFFFE"}, {11, 0, ""}, {41, 256, "1"},
      {61, 256, "127.0.0.2"}, {61, -1, ""}, {21, 256, ""},          {10, 256, ""}, {0, 256, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port_address_text(static_cast<std::uint8_t>(c.port), c.presence), c.text) << c.port << " " << c.presence;
  }
}

// The number after USB is the port less 20 for interfaces and less 100 for programmers, so 32 and
// 112 are both USB12. A stored description ending in [Open] adds [Currently Open]; the interface
// keeps that mark in its name, while the programmer is named Tamberly Pro.
TEST_F(PortTableTest, UsbNamesCarryTwoDigitNumbersAndTheOpenMark) {
  fill_ftdi_table(12);
  ftdi_binding().descriptions[11] = "VLX USB BDM [Open]";
  WdusbDeviceTable& programmers = wdusb_state().programmers;
  for (int n = 1; n <= 12; ++n) {
    programmers.append("PRO" + std::to_string(n), n == 12 ? "VLX, 0 TAMBERLY PRO,P [Open]" : "VLX, 0 TAMBERLY PRO,P",
                       "id" + std::to_string(n));
  }
  struct Case {
    int port;
    const char* name;
  } cases[] = {
      {21, "USB1 : VLX USB BDM (VX300001)"},
      {31, "USB11 : VLX USB BDM (VX3000011)"},
      {32, "USB12 : VLX USB BDM [Open] (VX3000012) [Currently Open]"},
      {101, "USB1 : Tamberly Pro (PRO1)"},
      {111, "USB11 : Tamberly Pro (PRO11)"},
      {112, "USB12 : Tamberly Pro (PRO12) [Currently Open]"},
  };
  for (const Case& c : cases) EXPECT_EQ(GET_PORT_NAME(static_cast<std::uint8_t>(c.port), 256), c.name);
}

// Ports 0, 120 and 255 fail but still set current_port to 21, and the parallel port opened first
// stays open.
TEST_F(PortTableTest, OutOfRangePortsFailAndPointTheCurrentPortAt21) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(1));
  for (const std::uint16_t port : {0, 120, 255}) {
    EXPECT_FALSE(LOAD_PORT_DRIVER(port)) << port;
    EXPECT_EQ(port_state().current_port, 21) << port;
    EXPECT_TRUE(port_state().port_open) << "the open port stays open";
    EXPECT_EQ(port_state().open_port_number, 1);
  }
}

// Each range start fails as a port with base address 0, traced with 34 exclamation marks.
TEST_F(PortTableTest, RangeStartsAreNeverPresent) {
  cable_.record_trace();
  for (const std::uint16_t port : {10, 20, 40, 60, 100}) {
    test::SimulatedCable::trace_lines().clear();
    EXPECT_FALSE(LOAD_PORT_DRIVER(port)) << port;
    EXPECT_TRUE(test::SimulatedCable::traced("LOAD_PORT_DRIVER : ACK - BASE_ADDRESS is 0" + std::string(34, '!')))
        << port;
  }
}

// The scan finds the cable at 0x378, one PCI card, and every port from 41 to 59, yet the list
// offers only COM1 to COM4; the list is told the scan began, then ended. PORT_LIST_POSITION maps a
// port to its place in the list, so port 44 (COM4) is at 5 and unlisted port 45 at -1;
// PORT_AT_LIST_POSITION maps back and gives 0 outside 0 to 5.
TEST_F(PortTableTest, TheScanFindsTheCableTheCardAndTheSerialPorts) {
  RecordingPortList list;
  SCAN_PORTS();
  const PortTable& table = port_table();
  EXPECT_EQ(table.values[1], 0x378u);
  EXPECT_EQ(table.values[11], PortTable::present);
  EXPECT_EQ(table.values[12], 0u);
  for (int port = 41; port <= 59; ++port) EXPECT_EQ(table.values[static_cast<std::size_t>(port)], PortTable::present);
  for (const int port : {10, 20, 21, 40, 60, 61, 100, 101}) EXPECT_EQ(table.values[static_cast<std::size_t>(port)], 0u);
  EXPECT_EQ(port_counts().found_lpt_count, 1);
  EXPECT_EQ(port_counts().found_pci_count, 1);
  EXPECT_EQ(table.pci_card_regions[1][0], sim::SimPciCardDriver::region_address(1, 1));
  EXPECT_FALSE(table.user_lpt_flags[1]);
  EXPECT_TRUE(table.user_lpt_flags[2]) << "looked up in the registry";
  EXPECT_EQ(list.scanning, (std::vector<bool>{true, false}));
  const std::string card = "PCI1 : BDM Fulgrin Card 1 (Address $" +
                           std::string(hex_long(sim::SimPciCardDriver::region_address(1, 1)).view()) + ")";
  EXPECT_EQ(list.items, (std::vector<std::string>{"LPT1 : Parallel Port 1 (Address $0378)", card, "COM1 : Serial Port 1",
                                                   "COM2 : Serial Port 2", "COM3 : Serial Port 3",
                                                   "COM4 : Serial Port 4"}));
  EXPECT_EQ(PORT_LIST_POSITION(1), 0);
  EXPECT_EQ(PORT_LIST_POSITION(11), 1);
  EXPECT_EQ(PORT_LIST_POSITION(44), 5);
  EXPECT_EQ(PORT_LIST_POSITION(45), -1);
  EXPECT_EQ(PORT_LIST_POSITION(0), -1);
  EXPECT_EQ(PORT_LIST_POSITION(120), -1);
  EXPECT_EQ(PORT_AT_LIST_POSITION(2), 41);
  EXPECT_EQ(PORT_AT_LIST_POSITION(-1), 0);
  EXPECT_EQ(PORT_AT_LIST_POSITION(6), 0);
}

TEST_F(PortTableTest, TheTableStaysUntilAScanIsAskedFor) {
  SCAN_PORTS();
  // The hand-set value survives a second scan; only after ports_scanned is cleared does a scan
  // restore 0x378.
  port_table().values[1] = 0x1234;
  SCAN_PORTS();
  EXPECT_EQ(port_table().values[1], 0x1234u);
  port_table().ports_scanned = false;
  SCAN_PORTS();
  EXPECT_EQ(port_table().values[1], 0x378u);
}

TEST_F(PortTableTest, WithoutAnyParallelPortPort1IsStillListed) {
  // With no parallel ports listed by the system the count is 0, yet LPT1 is still offered as Not
  // Detected.
  cable_.ports.set_unlisted(true);
  RecordingPortList list;
  list.mask = 1;
  SCAN_PORTS();
  EXPECT_EQ(port_counts().found_lpt_count, 0);
  EXPECT_EQ(list.items, (std::vector<std::string>{"LPT1 : Parallel Port 1 (Not Detected)"}));
}

TEST_F(PortTableTest, TheBiosTableComesFirstAndUserAddressesFillTheGaps) {
  // BIOS slots 1 and 3 are taken as they are; the empty slot 2 takes registry entry 2 (0x2BC), and
  // registry entry 3 (0x111) is dropped because slot 3 already holds 0x278. Only port 2, filled
  // from the registry, is flagged as a user address.
  cable_.cards.set_bios_lpt_table(std::array<std::uint16_t, 3>{0x3BC, 0, 0x278});
  write_user_lpt_address(2, 0x2BC);
  write_user_lpt_address(3, 0x111);
  SCAN_PORTS();
  const PortTable& table = port_table();
  EXPECT_EQ(table.values[1], 0x3BCu);
  EXPECT_EQ(table.values[2], 0x2BCu);
  EXPECT_EQ(table.values[3], 0x278u) << "a BIOS address wins over the registry";
  EXPECT_EQ(table.values[4], 0u);
  EXPECT_EQ(port_counts().found_lpt_count, 3);
  EXPECT_FALSE(table.user_lpt_flags[1]);
  EXPECT_TRUE(table.user_lpt_flags[2]);
}

// The option address ends on exactly one of ports 1 to 5: nowhere new if the scan found it (0x378
// on port 1) or the registry holds it; otherwise on the first free port, 2, or past registry ports
// 2 and 3 on port 4, and then it is also written to the registry.
TEST_F(PortTableTest, TheLptAddressOptionIsStoredOnce) {
  struct Case {
    const char* name;
    std::uint32_t option;
    std::vector<std::pair<std::int32_t, std::uint32_t>> registry;
    int stored_port;  // 0: not stored
  } cases[] = {
      {"already found", 0x378, {}, 0},
      {"already in the registry", 0x2BC, {{3, 0x2BC}}, 0},
      {"first empty port", 0x2BC, {}, 2},
      {"past the registry's ports", 0x3BC, {{2, 0x278}, {3, 0x280}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is reset per case, so the scan switch is cleared again as SetUp does, and the
    // registry key is emptied before each case writes its own entries.
    reset_port_table();
    port_table().ethernet_scan_enabled = false;
    empty_key(user_lpt_key);
    for (const auto& [n, address] : c.registry) write_user_lpt_address(n, address);
    port_table().lpt_address_option_set = true;
    port_table().lpt_address_option = c.option;
    SCAN_PORTS();
    int holding = 0;
    // Counts which of ports 1 to 5 hold the option; exactly one means it was neither lost nor
    // duplicated.
    for (int n = 1; n <= 5; ++n) holding += port_table().values[static_cast<std::size_t>(n)] == c.option ? 1 : 0;
    EXPECT_EQ(holding, 1);
    if (c.stored_port != 0) {
      EXPECT_EQ(port_table().values[static_cast<std::size_t>(c.stored_port)], c.option);
      EXPECT_TRUE(port_table().user_lpt_flags[static_cast<std::size_t>(c.stored_port)]);
      EXPECT_EQ(read_user_lpt_address(c.stored_port), c.option);
    }
  }
}

// The parallel port's status and control registers follow its base at +1 and +2. Opening port 11
// then replaces it: the card's base reads 0x100 and the PCI driver gets the regions the scan
// stored for card 1.
TEST_F(PortTableTest, OpeningAParallelPortOrAPciCard) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(1));
  EXPECT_EQ(port_state().port_kind, PortState::kind_parallel);
  EXPECT_EQ(link_state().interface_class, InterfaceClass::parallel_cable);
  EXPECT_EQ(port_state().current_port, 1);
  EXPECT_EQ(port_state().port_base_address, 0x378u);
  EXPECT_EQ(port_state().port_status_address, 0x379u);
  EXPECT_EQ(port_state().port_control_address, 0x37Au);
  ASSERT_TRUE(LOAD_PORT_DRIVER(11));
  EXPECT_EQ(port_state().port_kind, PortState::kind_pci_card);
  EXPECT_EQ(port_state().current_port, 11);
  EXPECT_EQ(port_state().port_base_address, 0x100u);
  EXPECT_EQ(pci_driver_state().regions, port_table().pci_card_regions[1]);
  EXPECT_TRUE(port_state().port_open);
  EXPECT_EQ(port_state().open_port_number, 11);
}

TEST_F(PortTableTest, APciPortWithoutItsCardIsUndone) {
  SCAN_PORTS();
  // Port 12 is marked present with no card behind it, so the open fails and the current port, base
  // address and open flag go back to 0 and closed.
  port_table().values[12] = PortTable::present;
  EXPECT_FALSE(LOAD_PORT_DRIVER(12));
  EXPECT_EQ(port_state().current_port, 0);
  EXPECT_EQ(port_state().port_base_address, 0u);
  EXPECT_FALSE(port_state().port_open);
}

TEST_F(PortTableTest, APortWhoseDeviceDoesNotOpenIsUndone) {
  struct Case {
    std::uint16_t port;
    std::uint8_t kind;
    InterfaceClass interface_class;
  } cases[] = {
      {21, PortState::kind_usb_interface, InterfaceClass::usb_interface},
      {61, PortState::kind_ethernet_programmer, InterfaceClass::standalone_programmer},
      {101, PortState::kind_usb_programmer, InterfaceClass::standalone_programmer},
  };
  SCAN_PORTS();
  ASSERT_TRUE(LOAD_PORT_DRIVER(1));
  for (const Case& c : cases) {
    // Each port is marked present with no device behind it; the kind and interface class of the
    // attempt remain set, while the current port and base go back to 0.
    port_table().values[c.port] = PortTable::present;
    EXPECT_FALSE(LOAD_PORT_DRIVER(c.port)) << c.port;
    EXPECT_EQ(port_state().port_kind, c.kind) << c.port;
    EXPECT_EQ(link_state().interface_class, c.interface_class) << c.port;
    EXPECT_EQ(port_state().current_port, 0) << c.port;
    EXPECT_EQ(port_state().port_base_address, 0u) << c.port;
    EXPECT_FALSE(port_state().port_open) << "the parallel port was closed first";
  }
}

TEST_F(PortTableTest, TheDriverLoadTracesTheTable) {
  // The load traces every table entry as port(n)=$ and four hex digits: port 41 shows $0100, that
  // is 256, and port 119 $0000. An out-of-range number adds its own line.
  cable_.record_trace();
  EXPECT_TRUE(LOAD_PORT_DRIVER(1));
  EXPECT_TRUE(test::SimulatedCable::traced("LOAD_PORT_DRIVER(1)"));
  EXPECT_TRUE(test::SimulatedCable::traced("port(1)=$0378"));
  EXPECT_TRUE(test::SimulatedCable::traced("port(41)=$0100"));
  EXPECT_TRUE(test::SimulatedCable::traced("port(119)=$0000"));
  EXPECT_TRUE(test::SimulatedCable::traced("wdusb_number_of_devices_usbquorvex=0"));
  EXPECT_TRUE(test::SimulatedCable::traced("vxusb2_number_of_devices_enumerated=0"));
  EXPECT_FALSE(LOAD_PORT_DRIVER(0));
  EXPECT_TRUE(test::SimulatedCable::traced("LOAD_PORT_DRIVER : ACK - Portnum out of RANGE" + std::string(34, '!')));
}

TEST_F(PortTableTest, OpeningTheOpenPortAgainKeepsItOpen) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(1));
  cable_.record_trace();
  // A second load of the open port returns true without closing it.
  EXPECT_TRUE(LOAD_PORT_DRIVER(1));
  EXPECT_TRUE(test::SimulatedCable::traced("LOAD_PORT_DRIVER : Port is already open! Exit!"));
  EXPECT_TRUE(port_state().port_open);
}

TEST_F(PortTableTest, ASerialPortThatCannotBeOpenedIsUndone) {
  // COM1 is mapped to a file that does not exist, so opening port 41 fails; the kind and class of
  // the attempt remain while the port is left closed.
  ASSERT_TRUE(unit_.registry.map(1, unit_.registry.file("no-such-tty")));
  start_serial_transport();
  EXPECT_FALSE(LOAD_PORT_DRIVER(41));
  finish_serial_transport();
  EXPECT_EQ(port_state().port_kind, PortState::kind_serial_programmer);
  EXPECT_EQ(link_state().interface_class, InterfaceClass::standalone_programmer);
  EXPECT_EQ(port_state().current_port, 0);
  EXPECT_FALSE(port_state().port_open);
}

TEST_F(PortTableTest, UsbInterfacesAreCountedUpTo19AndNamedForTheList) {
  // Twelve FTDI interfaces and ten Quorvex devices make 22, but only 19 are counted: FTDI ones
  // take USB1 to USB12, Quorvex ones follow from USB13, and the last, at list position 18, is port
  // 39. The first FTDI serial is "VX30001" plus 11, VX3000111.
  for (int n = 1; n <= 12; ++n) {
    usb_.ftdi.add({"VX30001" + std::to_string(10 + n), "VLX USB BDM", nullptr});
  }
  for (int n = 1; n <= 10; ++n) {
    usb_.usb.add({"VLX,USB-QX-12 : USB Quorvex (FS) Universal,QX" + std::to_string(10 + n) + ",,,,",
                  sim::scenario_default_vendor, 2, nullptr});
  }
  start_ftdi_binding();
  RecordingPortList list;
  list.mask = 4;
  SCAN_PORTS();
  EXPECT_EQ(port_counts().found_usb_interface_count, 19);
  EXPECT_EQ(port_table().values[39], PortTable::present);
  ASSERT_EQ(list.items.size(), 19u);
  EXPECT_EQ(list.items[0], "USB1 : VLX USB BDM (VX3000111)");
  EXPECT_EQ(list.items[12], "USB13 : USB Quorvex Universal (QX11)");
  EXPECT_EQ(PORT_AT_LIST_POSITION(18), 39);
}

TEST_F(PortTableTest, ListNamesOfUsbInterfaces) {
  struct Case {
    const char* description;
    const char* listed;
  } cases[] = {
      {"USB-QX-12 REF : USB Quorvex", "USB1 : USB Quorvex (S1)"},
      {"USB-QX-12 : Quorvex Universal", "USB1 : Quorvex Universal (S1)"},
      {"Quorvex (FS) Universal FX", "USB1 : USB Quorvex Universal FX (S1)"},
      {"USB-QX-12 : BDM (FS)", "USB1 : USB Quorvex (S1)"},
  };
  // The listed name is not the description itself: the REF and BDM (FS) variants both list as USB
  // Quorvex, and "(FS)" is dropped from the third case's name.
  for (const Case& c : cases) {
    EXPECT_EQ(listed_usb_interface(c.description), std::vector<std::string>{c.listed}) << c.description;
  }
}

// A new model of the USB Quorvex's kind is one row: listed as the family's first model is.
TEST_F(PortTableTest, ANewModelRowIsListedAsItsFamilysFirstModel) {
  const char* descriptions[] = {"USB-QX-12 : USB Quorvex", "USB-QX-12 REF : USB Quorvex", "USB-QX-12 : BDM (FS)",
                                "USB-QX-12 : USB Quorvex MINI"};
  std::vector<std::vector<std::string>> first;
  // Each description is listed first without the new model, as the reference for its row.
  for (const char* description : descriptions) first.push_back(listed_usb_interface(description));
  EXPECT_EQ(first.front(), std::vector<std::string>{"USB1 : USB Quorvex (S1)"});

  // While new_model is alive, each description rewritten by as_new_model must list, and map to a
  // USB model, exactly as its original did; the last check, still in that scope, shows the
  // family's first model is listed unchanged.
  const test::ScopedNewQuorvexModel new_model;
  for (std::size_t k = 0; k < std::size(descriptions); ++k) {
    const std::string description = test::as_new_model(descriptions[k]);
    EXPECT_EQ(listed_usb_interface(description), first[k]) << description;
    EXPECT_EQ(usb_model_of(ShortText(description), programmer_usb_models),
              usb_model_of(ShortText(descriptions[k]), programmer_usb_models))
        << description;
  }
  EXPECT_EQ(listed_usb_interface("USB-QX-12 : USB Quorvex"), first.front()) << "the first model is listed as before";
}

TEST_F(PortTableTest, TheListFollowsTheSelectedInterfaceType) {
  struct Case {
    std::uint8_t mask;
    std::vector<std::string> items;
  } cases[] = {
      {1, {"LPT1 : Parallel Port 1 (Address $0378)"}},
      {8, {"COM1 : Serial Port 1", "COM2 : Serial Port 2", "COM3 : Serial Port 3", "COM4 : Serial Port 4"}},
      {16, {"127.0.0.7  :  User Specified"}},
      {32, {}},
  };
  // The user's address is listed under mask 16 even with the scan off; mask 32 lists nothing on
  // this bench.
  add_user_ethernet_ip("127.0.0.7");
  for (const Case& c : cases) {
    RecordingPortList list;
    list.mask = c.mask;
    SCAN_PORTS();
    EXPECT_EQ(list.items, c.items) << int{c.mask};
  }
}

TEST_F(PortTableTest, UserRegistryListsOfEthernetAddresses) {
  EXPECT_EQ(count_user_ethernet_ips(), 0);
  EXPECT_EQ(read_user_ethernet_ip(1), "");
  // Spaces are trimmed, so the second add is a duplicate and is ignored; numbering starts at 1, an
  // unstored number reads as empty text, and an unstored parallel address as 0.
  add_user_ethernet_ip("  127.0.0.5 ");
  add_user_ethernet_ip("127.0.0.5");
  add_user_ethernet_ip("127.0.0.6");
  EXPECT_EQ(count_user_ethernet_ips(), 2);
  EXPECT_EQ(read_user_ethernet_ip(1), "127.0.0.5");
  EXPECT_EQ(read_user_ethernet_ip(2), "127.0.0.6");
  EXPECT_EQ(read_user_lpt_address(1), 0u);
}

TEST_F(PortTableTest, AddingWithAGapInTheNumberingKeepsEveryAddress) {
  // With virtualip1 and virtualip3 stored, the new address goes to 4, past the highest number, not
  // into the gap at 2; the count is of stored addresses, 3.
  ethernet_key()->write_string("virtualip1", "127.0.0.1");
  ethernet_key()->write_string("virtualip3", "127.0.0.3");
  add_user_ethernet_ip("127.0.0.4");
  EXPECT_EQ(read_user_ethernet_ip(3), "127.0.0.3");
  EXPECT_EQ(read_user_ethernet_ip(4), "127.0.0.4");
  EXPECT_EQ(count_user_ethernet_ips(), 3);
}

TEST_F(PortTableTest, RemovingAnAddressNumbersTheRestAgain) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;  // in listing order
    const char* removed;
    std::vector<std::string> left;  // virtualip1 upwards
  } cases[] = {
      {"middle of three", {{"virtualip1", "A"}, {"virtualip2", "B"}, {"virtualip3", "C"}}, "B", {"A", "C"}},
      {"first, trimmed", {{"virtualip1", " A "}, {"virtualip2", "B"}}, "A", {"B"}},
      {"not listed", {{"virtualip1", "A"}, {"virtualip2", "B"}}, "Z", {"A", "B"}},
      {"listed out of order", {{"virtualip2", "B"}, {"virtualip1", "A"}, {"virtualip3", "C"}}, "C", {"B", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    empty_key(user_ethernet_key);
    for (const auto& [name, text] : c.values) ethernet_key()->write_string(name, text);
    // Removal matches after trimming and renumbers what remains from virtualip1 in the key's
    // listing order, so listing 2, 1, 3 and removing C leaves B then A; an address not stored
    // leaves the key as it was.
    remove_user_ethernet_ip(c.removed);
    std::vector<std::string> left;
    // Reads numbers up to the original count and skips empty ones, so a gap or a value left at a
    // high number would change the result.
    for (int n = 1; n <= static_cast<int>(c.values.size()); ++n) {
      const ShortText ip = read_user_ethernet_ip(n);
      if (!ip.empty()) left.emplace_back(ip.view());
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(count_user_ethernet_ips(), static_cast<std::int32_t>(c.left.size()));
  }
}

TEST_F(PortTableTest, UserAddressesAreListedOnceAndNamedUserSpecified) {
  add_user_ethernet_ip("127.0.0.8");
  add_user_ethernet_ip("127.0.0.9");
  // A third copy under virtualip5 with a trailing space matches after trimming, so the scan lists
  // two addresses, at ports 61 and 62, and 63 stays empty.
  ethernet_key()->write_string("virtualip5", "127.0.0.8 ");
  SCAN_PORTS();
  EXPECT_EQ(port_counts().found_ethernet_count, 2);
  EXPECT_EQ(GET_PORT_NAME(61, 256), "127.0.0.8  :  User Specified");
  EXPECT_TRUE(port_table().ethernet[0].user_specified);
  EXPECT_EQ(GET_ETHERNET_PORT_IP(62), "127.0.0.9");
  // Ports outside 61 to 99 give empty text.
  EXPECT_EQ(GET_ETHERNET_PORT_IP(60), "");
  EXPECT_EQ(GET_ETHERNET_PORT_IP(100), "");
  EXPECT_EQ(port_table().values[62], PortTable::present);
  EXPECT_EQ(port_table().values[63], 0u);
}

TEST_F(PortTableTest, FindingAnEthernetPortAddsItWhenAsked) {
  add_user_ethernet_ip("127.0.0.8");
  std::uint16_t port = 7;
  FIND_ETHERNET_PORT(" 127.0.0.8", port, false);
  EXPECT_EQ(port, 61);
  port = 7;
  FIND_ETHERNET_PORT("127.0.0.30", port, false);
  EXPECT_EQ(port, 7);
  FIND_ETHERNET_PORT("  ", port, true);
  EXPECT_EQ(port, 7);
  FIND_ETHERNET_PORT("127.0.0.30", port, true);
  EXPECT_EQ(port, 62);
  EXPECT_EQ(GET_PORT_NAME(62, 256), "127.0.0.30  :  User Specified");
  EXPECT_EQ(count_user_ethernet_ips(), 1) << "the registry list is the user's to change";
}

TEST_F(PortTableTest, TheEthernetListHolds39Entries) {
  SCAN_PORTS();
  for (int n = 1; n <= 45; ++n) add_user_ethernet_device("127.0.1." + std::to_string(n));
  EXPECT_EQ(port_counts().found_ethernet_count, 39);
  EXPECT_EQ(GET_ETHERNET_PORT_IP(99), "127.0.1.39");
  std::uint16_t port = 0;
  FIND_ETHERNET_PORT("127.0.1.45", port, true);
  EXPECT_EQ(port, 0);
}

TEST_F(PortTableTest, ThePciDelay) {
  EXPECT_EQ(port_table().pci_delay_count, 10);
  // The field is the count's low five bits shifted left by 22. Settings below 10 keep 10 and
  // settings above 0xFFFF are held at it: 40 gives field 8 << 22, and 70000 gives 0xFFFF and field
  // 31 << 22.
  EXPECT_EQ(port_table().pci_delay_field, 10u << 22);
  struct Case {
    std::int32_t setting;
    std::uint16_t count;
  } cases[] = {{0, 10}, {5, 10}, {40, 40}, {70000, 0xFFFF}};
  for (const Case& c : cases) {
    apply_pci_delay(c.setting);
    EXPECT_EQ(port_table().pci_delay_count, c.count) << c.setting;
    EXPECT_EQ(port_table().pci_delay_field, std::uint32_t{c.count & 31u} << 22) << c.setting;
  }
  // Card type 1 is ignored, so the 0xFFFF from the last case stays.
  set_pci_delay(1, 3);
  EXPECT_EQ(port_table().pci_delay_count, 0xFFFF) << "only card type 0 takes a delay";
}

// A discovery reply with this device text, and no acknowledgement.
std::vector<sap_testing::Bytes> discovery_answer(const sap_testing::Bytes& request, const std::string& text) {
  // Bytes 2 and 3 of the request are copied into the reply's header, followed by the
  // comma-separated device text; one datagram, with no acknowledgement.
  sap_testing::Bytes reply{0, 3, request[2], request[3], 0, 0};
  for (const char c : text) reply.push_back(static_cast<std::uint8_t>(c));
  return {reply};
}

// Discovery on loopback: the programmer that answers the broadcast is at 127.0.0.1.
class PortScanEthernetTest : public sap_testing::EthernetTest {
 protected:
  void SetUp() override {
    EthernetTest::SetUp();
    // Discovery and user addresses both go to the programmer port, pointed here at the listener's
    // socket; the listener is set up on the loopback broadcast address 127.255.255.255.
    platform::net_settings().programmer_port = listener_.socket.bound_port();
    listener_.script = [](const sap_testing::Bytes& request) {
      return discovery_answer(request, "VLX,0,Bench Pro,F4,5,6,F7,F8,Rev. C");
    };
  }

  port_testing::ScopedPortUnit unit_;
  ScriptedPeer listener_{"127.255.255.255"};
};

TEST_F(PortScanEthernetTest, WithoutTheEthernetScanNothingIsBroadcast) {
  // With the scan off no request reaches the listener, yet the user's address is listed.
  port_table().ethernet_scan_enabled = false;
  add_user_ethernet_ip("127.0.0.2");
  SCAN_PORTS();
  EXPECT_TRUE(listener_.requests.empty());
  EXPECT_EQ(port_counts().found_ethernet_count, 1);
  EXPECT_EQ(GET_PORT_NAME(61, 256), "127.0.0.2  :  User Specified");
  EXPECT_EQ(get_device_udp_port(), listener_.socket.bound_port()) << "user addresses are reached at the programmer port";
}

TEST_F(PortScanEthernetTest, ADiscoveredDeviceAlsoEnteredByTheUserIsListedOnce) {
  add_user_ethernet_ip("127.0.0.1");
  add_user_ethernet_ip("127.0.0.3");
  SCAN_PORTS();
  ASSERT_EQ(listener_.requests.size(), 1u);
  EXPECT_EQ(port_counts().found_ethernet_count, 2);
  EXPECT_EQ(GET_PORT_NAME(61, 256), "127.0.0.1  :  Bench Pro");
  EXPECT_FALSE(port_table().ethernet[0].user_specified);
  EXPECT_EQ(GET_PORT_NAME(62, 256), "127.0.0.3  :  User Specified");
}

TEST_F(PortScanEthernetTest, OnlyType0DevicesWithoutTheSentinelAreTaken) {
  // The second comma field is the type, and only 0 is listed; the third reply has type 0 but
  // carries the sentinel text where the revision stands, and is refused too.
  struct Case {
    const char* reply;
    std::int32_t listed;
  } cases[] = {
      {"VLX,0,Bench Pro,F4,5,6,F7,F8,Rev. C", 1},
      {"VLX,1,Other,F4,5,6,F7,F8,Rev. C,MAC,1,2,F13,Extra,F15", 0},
      {"VLX,0,Odd,F4,5,6,F7,F8,fafhasdfuiasdhfuiasdn fico shr", 0},
  };
  for (const Case& c : cases) {
    // The table is reset per case so each count comes from that case's reply alone.
    reset_port_table();
    const std::string reply = c.reply;
    listener_.script = [reply](const sap_testing::Bytes& request) { return discovery_answer(request, reply); };
    SCAN_PORTS();
    EXPECT_EQ(port_counts().found_ethernet_count, c.listed) << c.reply;
  }
}

}  // namespace
}  // namespace vx
