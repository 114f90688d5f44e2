/*
 * Checks how USB model texts are classed and how WinDriver devices are sorted into lists. The
 * first tests call the classifier and the shared model table directly: they compare the
 * programmer's and the updater's answers for the same text, and they add rows to the table for a
 * new model. The fixture puts six devices on a simulated WinDriver bus, turns on the USB trace,
 * initialises the driver and enumerates once. Its tests then read the resulting lists, the trace
 * lines and the selection that USB transfers depend on, and TearDown resets the classification so
 * the lists do not carry into the next test.
 */
#include "fwupdate/usb_classification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/new_usb_model.h"
#include "support/temp_dir.h"
#include "support/recording_list_view.h"
#include "support/simulated_usb.h"

namespace vx {
namespace {

TEST(UsbClassification, ModelTextsByTheFirstRuleThatApplies) {
  struct Case {
    const char* model;
    UsbDeviceClass expected;
  };
  // The prefix alone does not decide the class. Plain "USB-QX-12 FX" classes as quorvex, but the
  // same prefix followed by the test's sentinel text classes as fx_quorvex, and "USB-QX-12"
  // followed by the sentinel classes as unknown. Leading spaces are ignored, and the texts here
  // that start with 0 or 2 class as programmer and trace.
  const Case cases[] = {
      {"USB-QX-12 : USB Quorvex", UsbDeviceClass::quorvex},
      {"  USB-QX-12", UsbDeviceClass::quorvex},
      {"USB-QX-12 FX", UsbDeviceClass::quorvex},
      {"USB-QX-12 fafhasdfuiasdhfuiasdn fico shr", UsbDeviceClass::unknown},
      {"USB-QX-12 (FS) fafhasdfuiasdhfuiasdn fico shr", UsbDeviceClass::fs_quorvex},
      {"USB-QX-12 FX fafhasdfuiasdhfuiasdn fico shr", UsbDeviceClass::fx_quorvex},
      {"Universal (FS)", UsbDeviceClass::fs_quorvex},
      {"Universal FX", UsbDeviceClass::fx_quorvex},
      {"0 Tamberly Pro", UsbDeviceClass::programmer},
      {" 0 Tamberly Max", UsbDeviceClass::programmer},
      {"2 Zephlor", UsbDeviceClass::trace},
      {"  2", UsbDeviceClass::trace},
      {"USB-QX-ARM", UsbDeviceClass::unknown},
      {"", UsbDeviceClass::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_usb_model(ShortText(c.model)), c.expected) << "'" << c.model << "'";
  }
}

// One table of model texts answers both programs; each keeps the models it knows.
TEST(UsbModels, TheProgrammerAndTheUpdaterAskOneTable) {
  struct Case {
    const char* model;
    UsbModel programmer;
    UsbModel updater;
  };
  // The programmer's table gives unknown for the FX and the trace interface. "0 Tamberly FX" is a
  // programmer to the programmer but an fx_quorvex to the updater.
  const Case cases[] = {
      {"USB-QX-12 REF : USB Quorvex", UsbModel::quorvex, UsbModel::quorvex},
      {"USB-QX-UNIV : Quorvex - Universal - ARM (FS) Rev C", UsbModel::fs_quorvex, UsbModel::fs_quorvex},
      {"USB-QX-FX : Quorvex - Universal FX - (ARM) Rev B", UsbModel::unknown, UsbModel::fx_quorvex},
      {"0 Tamberly Pro", UsbModel::programmer, UsbModel::programmer},
      {"0 Tamberly FX", UsbModel::programmer, UsbModel::fx_quorvex},
      {"2 Zephlor", UsbModel::unknown, UsbModel::trace},
      {"USB-QX-12 MINI", UsbModel::quorvex, UsbModel::quorvex},
      {"REF MINI", UsbModel::unknown, UsbModel::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usb_model_of(ShortText(c.model), programmer_usb_models), c.programmer) << c.model;
    EXPECT_EQ(classify_usb_model(ShortText(c.model)), c.updater) << c.model;
  }
  // usb_text_names asks whether a text names a given model; the (FS) Universal text does not name
  // the plain quorvex.
  EXPECT_TRUE(usb_text_names(ShortText("USB-QX-12 REF : USB QUORVEX"), UsbModel::reference_board));
  EXPECT_TRUE(usb_text_names(ShortText("QUORVEX MINI"), UsbModel::mini));
  EXPECT_FALSE(usb_text_names(ShortText("UNIVERSAL (FS)"), UsbModel::quorvex));
}

// A new model of a known kind: one row, and every question about it is answered.
void expect_new_model_is_one_row() {
  // Before the scoped model exists, its text names no quorvex. While new_model lives, both tables
  // and the name checks treat the text as a quorvex, and the sentinel suffix still gives unknown.
  const std::string name(test::new_quorvex_model);
  const ShortText model(name + " : USB Quorvex (FS)");
  EXPECT_FALSE(usb_text_names(model, UsbModel::quorvex));
  const test::ScopedNewQuorvexModel new_model;
  EXPECT_EQ(usb_model_of(model, programmer_usb_models), UsbModel::quorvex);
  EXPECT_EQ(usb_model_of(model, updater_usb_models), UsbModel::quorvex);
  EXPECT_TRUE(usb_text_names(model, UsbModel::quorvex)) << "its version is kept as a USB-QX-12's is";
  EXPECT_TRUE(usb_number_names(ShortText(name + " FX Universal"), UsbModel::quorvex)) << "and an FX's";
  EXPECT_EQ(usb_model_of(ShortText(name + " fafhasdfuiasdhfuiasdn fico shr"), programmer_usb_models),
            UsbModel::unknown)
      << "the sentinel holds for every row of the model";
}

TEST(UsbModels, ANewModelIsOneRow) { expect_new_model_is_one_row(); }

// A developer who adds the interface guide's example row breaks no test: the tests' own new model
// is another one.
TEST(UsbModels, TheInterfaceGuidesExampleRowBreaksNoNewModelTest) {
  // Reads the example row out of the interface guide, taking the text between the opening shown
  // here and the next quote.
  const std::string guide = test::read_file(VX_SOURCE_DIR "/interface/README.md");
  const std::string opening = "`{UsbModel::quorvex, \"";
  const std::size_t start = guide.find(opening);
  ASSERT_NE(start, std::string::npos) << "the guide's example row";
  const std::size_t text_start = start + opening.size();
  const std::string example = guide.substr(text_start, guide.find('"', text_start) - text_start);
  // A copy of the built-in rows with the example inserted second, installed as the live table so
  // the helper runs with the example present.
  std::vector<UsbModelRow> rows(std::begin(usb_model_rows), std::end(usb_model_rows));
  rows.insert(rows.begin() + 1, UsbModelRow{UsbModel::quorvex, example, true});
  usb_model_table().rows = rows;
  expect_new_model_is_one_row();
  // The helper uses only EXPECT, so this reset still runs when a check fails, and later tests see
  // the built-in rows.
  reset_usb_model_table();
}

// Devices on the simulated WinDriver bus, listed as the updater lists them.
class UsbClassificationTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* line : {"VLX,USB-QX-12 : USB Quorvex,B", "VLX,2 Zephlor,T1", "VLX,USB-QX-12 : USB Quorvex,A",
                             "VLX,0 Tamberly Pro,P1", "VLX,Gadget,G1", "VLX,Universal FX,F1"}) {
      // Each device gets its own pod on the fixture's clock, and pods_ keeps the pods alive while
      // the bus refers to them.
      pods_.push_back(std::make_unique<sim::Pod>(sim::PodConfig{}, nullptr, &usb_.clock));
      usb_.usb.add({line, sim::scenario_default_vendor, 2, pods_.back().get()});
    }
    // Tracing starts before the driver is initialised and enumerated, so the listing's lines are
    // captured for traced().
    test::SimulatedUsb::record_trace();
    init_usb_driver();
    enumerate_usb_devices();
  }
  void TearDown() override { reset_usb_classification(); }

  static bool traced(const std::string& line) {
    const std::vector<std::string>& lines = test::SimulatedUsb::trace_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  test::ScopedStatusOutput status_;
  test::SimulatedUsb usb_;
  std::vector<std::unique_ptr<sim::Pod>> pods_;
};

TEST_F(UsbClassificationTest, ListsAreSortedByNameAndCounted) {
  const UsbClassification& lists = usb_classification();
  // B was added before A, yet the names come out sorted. The FX joins the interfaces, and Gadget,
  // which matches no model, counts as unknown.
  ASSERT_EQ(lists.interfaces.count, 3);
  EXPECT_EQ(lists.interfaces.name(1), "A");
  EXPECT_EQ(lists.interfaces.name(2), "B");
  EXPECT_EQ(lists.interfaces.name(3), "F1");
  ASSERT_EQ(lists.programmers.count, 1);
  EXPECT_EQ(lists.programmers.identifier(1), "P1");
  ASSERT_EQ(wdusb_trace_count(), 1);
  EXPECT_EQ(lists.traces.line(1), "VLX,2 Zephlor,T1");
  EXPECT_EQ(lists.unknown_count, 1);
  EXPECT_TRUE(traced("TOTAL UNKNOWN = 1"));
  // The Quorvex total of 3 includes the FX.
  EXPECT_TRUE(traced("TOTAL USB Quorvex = 3"));
  EXPECT_TRUE(traced("WD6:ZEPHLOR:T1:T1:'VLX,2 Zephlor,T1'"));
}

// The programmer lists the same bus from the same table: no FX, no trace interface.
TEST_F(UsbClassificationTest, TheProgrammerListsTheModelsItKnows) {
  // The same bus seen through the programmer's listing: interfaces A and B only, without F1, and
  // P1 as its one programmer.
  wdusb_enumerate();
  EXPECT_EQ(wdusb_interface_count(), 2);
  EXPECT_EQ(wdusb_programmer_count(), 1);
}

TEST_F(UsbClassificationTest, TransfersNeedASelectedDevice) {
  const std::vector<std::uint8_t> command{7, 0xFF};
  const std::uint64_t before = usb_.usb.transfers();
  // With nothing selected, writes and reads fail without any bus transfer and leave the last
  // status at 0.
  EXPECT_FALSE(usb_write(command));
  std::array<std::uint8_t, 1280> reply{};
  std::int32_t length = 0;
  EXPECT_FALSE(usb_read(reply, length, 100));
  EXPECT_EQ(usb_.usb.transfers(), before);
  EXPECT_EQ(usb_last_status(), 0u);

  // A serial that is not on the bus leaves the selection empty.
  EXPECT_FALSE(select_usb_device(ShortText("QX404")));
  EXPECT_FALSE(usb_classification().selected);
  ASSERT_TRUE(select_usb_device(ShortText("A")));
  EXPECT_EQ(usb_classification().selected_serial, "A");
  // Once A is selected, the command goes through and the first byte of its reply is checked.
  EXPECT_TRUE(usb_write(std::vector<std::uint8_t>{4, 0x40, 0x58, 4}));
  EXPECT_TRUE(usb_read(reply, length, 1000));
  EXPECT_EQ(reply[0], 0xEE);

  // After deselecting, writes fail again without reaching the bus.
  deselect_usb_device();
  const std::uint64_t after_deselect = usb_.usb.transfers();
  EXPECT_FALSE(usb_write(command));
  EXPECT_EQ(usb_.usb.transfers(), after_deselect);
}

}  // namespace
}  // namespace vx
