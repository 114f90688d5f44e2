#include "interface/drivers/usb_models.h"

#include <algorithm>

#include "foundation/kstring.h"
#include "interface/drivers/wdusb_devices.h"

namespace vx {
namespace {

bool holds(const ShortText& text, std::string_view part) { return text.view().find(part) != std::string_view::npos; }

bool fits(const UsbModelRow& row, const ShortText& model_text, const ShortText& trimmed) {
  if (!row.leading) return holds(model_text, row.text);
  if (row.model == UsbModel::quorvex && holds(model_text, wdusb_device_sentinel)) return false;
  return trimmed.view().starts_with(row.text);
}

}  // namespace

UsbModel usb_model_of(const ShortText& model_text, std::span<const UsbModel> known, std::span<const UsbModelRow> rows) {
  const ShortText trimmed = trim(model_text);
  for (const UsbModelRow& row : rows) {
    if (std::ranges::find(known, row.model) != known.end() && fits(row, model_text, trimmed)) return row.model;
  }
  return UsbModel::unknown;
}

bool usb_text_names(const ShortText& text, UsbModel model, std::span<const UsbModelRow> rows) {
  return std::ranges::any_of(rows, [&](const UsbModelRow& row) { return row.model == model && holds(text, row.text); });
}

}  // namespace vx
