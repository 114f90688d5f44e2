/*
 * Sorts the WinDriver layer's USB listing by name and splits it by the model word of each line
 * into interfaces, programmers and trace interfaces; every other model is only counted as unknown.
 * It also tracks the one selected device. Writes and reads go to the driver only while a device is
 * selected. select_usb_device accepts only a serial found in the sorted table, so
 * enumerate_usb_devices must run first. Trace lines record the raw listing, the sorted listing,
 * each classified entry and the totals.
 */
#include "fwupdate/usb_classification.h"

#include <mutex>

#include "foundation/char_set.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/drivers/wdusb_transfer.h"
#include "interface/drivers/windows_version.h"

namespace vx {
namespace {

UsbClassification usb_classification_state;

// Joins the name, line and identifier in trace lines.
constexpr std::string_view separator = "  ,  ";

ShortText model_text(const ShortText& line) { return extract_word(2, line, CharSet(",")); }

ShortText entry_text(const WdusbDeviceTable& table, std::int32_t k) {
  return table.name(k) + ShortText(separator) + table.line(k) + ShortText(separator) + table.identifier(k);
}

void trace_classified(std::string_view prefix, std::int32_t i, std::string_view kind, const WdusbDeviceTable& table) {
  trace_line(ShortText(prefix) + long_to_str(i) + ":" + ShortText(kind) + ":" + table.name(i) + ":" +
             table.identifier(i) + ":'" + table.line(i) + "'");
}

}  // namespace

UsbClassification& usb_classification() { return usb_classification_state; }

void reset_usb_classification() {
  // The driver's device is closed only when one is selected, before all tables and flags return to
  // their defaults.
  if (usb_classification_state.selected) wdusb_close();
  usb_classification_state = UsbClassification{};
}

UsbDeviceClass classify_usb_model(const ShortText& model) { return usb_model_of(model, updater_usb_models); }

void init_usb_driver() {
  // Marked as initialised even when USB libraries are not allowed and no driver is loaded.
  usb_classification_state.driver_initialised = true;
  if (usb_libraries_allowed()) load_usb_driver_dll();
}

void enumerate_usb_devices() {
  // Deselects first, since the listing about to be replaced is the one the selection was checked
  // against.
  deselect_usb_device();
  usb_classification_state.sorted = list_windriver_devices();
  for (std::int32_t i = 1; i <= usb_classification_state.sorted.count; ++i) {
    trace_line("Windriver:" + long_to_str(i) + " : " + entry_text(usb_classification_state.sorted, i));
  }
  trace_line("WinDriver USB Devices Enumerated = " + long_to_str(usb_classification_state.sorted.count));
  // Traced once before and once after sorting, so the trace shows both orders.
  sort_by_name(usb_classification_state.sorted);
  trace_line("INTERNAL_WDUSB_NUMDEVICES = " + long_to_str(usb_classification_state.sorted.count) + " : ");
  for (std::int32_t i = 1; i <= usb_classification_state.sorted.count; ++i)
    trace_line(long_to_str(i) + " : " + entry_text(usb_classification_state.sorted, i));

  // Emptied on each enumeration, so devices and the unknown count do not pile up across listings.
  usb_classification_state.interfaces.clear();
  usb_classification_state.programmers.clear();
  usb_classification_state.traces.clear();
  usb_classification_state.unknown_count = 0;
  const WdusbDeviceTable& sorted = usb_classification_state.sorted;
  for (std::int32_t i = 1; i <= sorted.count; ++i) {
    // Interfaces are the default table: Quorvex, FS and FX models all land there, with FX getting
    // no trace line. Only programmers and trace interfaces are sent elsewhere.
    WdusbDeviceTable* list = &usb_classification_state.interfaces;
    switch (classify_usb_model(model_text(sorted.line(i)))) {
      case UsbDeviceClass::quorvex: trace_classified("VX", i, "QUORVEX", sorted); break;
      case UsbDeviceClass::fs_quorvex: trace_classified("VX", i, "FSQUORVEX", sorted); break;
      case UsbDeviceClass::fx_quorvex: break;
      case UsbDeviceClass::programmer:
        trace_classified("VX", i, "TAMBERLYPROMAX", sorted);
        list = &usb_classification_state.programmers;
        break;
      case UsbDeviceClass::trace:
        trace_classified("WD", i, "ZEPHLOR", sorted);
        list = &usb_classification_state.traces;
        break;
      case UsbDeviceClass::reference_board:
      case UsbDeviceClass::mini:
      case UsbDeviceClass::unknown:
        // continue skips the append, so reference boards, minis and unknown models appear in no
        // table.
        ++usb_classification_state.unknown_count;
        continue;
    }
    // Tables fill in sorted order, so an entry's number in a table can differ from its number in
    // the sorted listing.
    list->append(sorted.name(i), sorted.line(i), sorted.identifier(i));
  }
  trace_line("TOTAL USB Devices Enumerated = " + long_to_str(sorted.count));
  trace_line("TOTAL USB Tamberly Pro/Max = " + long_to_str(usb_classification_state.programmers.count));
  trace_line("TOTAL USB Zephlor = " + long_to_str(usb_classification_state.traces.count));
  trace_line("TOTAL USB Quorvex = " + long_to_str(usb_classification_state.interfaces.count));
  trace_line("TOTAL UNKNOWN = " + long_to_str(usb_classification_state.unknown_count));
}

std::int32_t wdusb_trace_count() { return usb_classification_state.traces.count; }

bool select_usb_device(const ShortText& serial) {
  // Deselects first, so a failed selection leaves no device selected.
  deselect_usb_device();
  bool known = false;
  // Searches the whole sorted listing, whatever its class, and stops at the first matching
  // identifier.
  for (std::int32_t k = 1; k <= usb_classification_state.sorted.count && !known; ++k)
    known = usb_classification_state.sorted.identifier(k) == serial;
  if (!known || !wdusb_open_device(serial)) return false;
  usb_classification_state.selected_serial = serial;
  usb_classification_state.selected = true;
  return true;
}

void deselect_usb_device() {
  wdusb_close();
  usb_classification_state.selected = false;
  usb_classification_state.selected_serial = ShortText();
}

bool usb_write(std::span<const std::uint8_t> packet) {
  return usb_classification_state.selected && wdusb_write(packet);
}

bool usb_read(std::span<std::uint8_t> reply, std::int32_t& length, std::uint32_t timeout_ms) {
  return usb_classification_state.selected && wdusb_read(reply, length, timeout_ms);
}

std::uint32_t usb_last_status() {
  // Gives 0 without taking the lock when nothing is selected; otherwise the lock guards the status
  // shared with the WinDriver layer.
  if (!usb_classification_state.selected) return 0;
  std::lock_guard lock(wdusb_mutex());
  return wdusb_state().last_status;
}

void clear_usb_status() {
  // Clears the status whether or not a device is selected.
  std::lock_guard lock(wdusb_mutex());
  wdusb_state().last_status = 0;
}

}  // namespace vx
