/*
 * Answers model questions against the rows of the current table, which reset_usb_model_table
 * restores to usb_model_rows after a test replaces them. A row fits by its text appearing anywhere
 * in the model text, or, for a leading row, by being a prefix of the trimmed text.
 */
#include "interface/drivers/usb_models.h"

#include <algorithm>

#include "foundation/kstring.h"
#include "interface/drivers/wdusb_devices.h"

namespace vx {
namespace {

UsbModelTable current_usb_model_table;

bool holds(const ShortText& text, std::string_view part) { return text.view().find(part) != std::string_view::npos; }

// A text containing the sentinel never fits the Quorvex row, even if it starts with "USB-QX-12".
bool fits(const UsbModelRow& row, const ShortText& model_text, const ShortText& trimmed) {
  if (!row.leading) return holds(model_text, row.text);
  if (row.model == UsbModel::quorvex && holds(model_text, wdusb_device_sentinel)) return false;
  return trimmed.view().starts_with(row.text);
}

}  // namespace

UsbModelTable& usb_model_table() { return current_usb_model_table; }

void reset_usb_model_table() { current_usb_model_table = UsbModelTable{}; }

UsbModel usb_model_of(const ShortText& model_text, std::span<const UsbModel> known) {
  const ShortText trimmed = trim(model_text);
  // Rows are tried in table order, and models the caller does not know are skipped: with
  // programmer_usb_models, "0 FX" passes over the FX row and fits "0", giving programmer.
  for (const UsbModelRow& row : usb_model_table().rows) {
    if (std::ranges::find(known, row.model) != known.end() && fits(row, model_text, trimmed)) return row.model;
  }
  return UsbModel::unknown;
}

bool usb_text_names(const ShortText& text, UsbModel model) {
  return std::ranges::any_of(usb_model_table().rows,
                             [&](const UsbModelRow& row) { return row.model == model && holds(text, row.text); });
}

std::string_view usb_model_text(UsbModel model) {
  const std::span<const UsbModelRow> rows = usb_model_table().rows;
  const auto row = std::ranges::find(rows, model, &UsbModelRow::model);
  return row == rows.end() ? std::string_view() : row->text;
}

bool usb_number_names(const ShortText& text, UsbModel model) {
  return std::ranges::any_of(usb_model_table().rows, [&](const UsbModelRow& row) {
    // With no "-" the whole text is searched, since npos + 1 wraps to 0: "USB-QX-12" gives "12",
    // and "MINI" stays "MINI".
    return row.model == model && holds(text, row.text.substr(row.text.rfind('-') + 1));
  });
}

}  // namespace vx
