#pragma once

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "interface/drivers/usb_models.h"

namespace vx::test {

// A new model of the USB Quorvex's kind, added to the model table as the
// interface guide says: one row after the family's first model. Its name is
// none that the guide gives as its example, so that a developer who adds the
// example's row keeps these tests standing.
inline constexpr std::string_view first_quorvex_model = "USB-QX-12";
inline constexpr std::string_view new_quorvex_model = "USB-QX-97";

// On the table in use (the shipped rows, or rows a test put in place).
class ScopedNewQuorvexModel {
 public:
  ScopedNewQuorvexModel() : rows_(usb_model_table().rows.begin(), usb_model_table().rows.end()) {
    rows_.insert(rows_.begin() + 1, UsbModelRow{UsbModel::quorvex, new_quorvex_model, true});
    usb_model_table().rows = rows_;
  }
  ~ScopedNewQuorvexModel() { reset_usb_model_table(); }
  ScopedNewQuorvexModel(const ScopedNewQuorvexModel&) = delete;
  ScopedNewQuorvexModel& operator=(const ScopedNewQuorvexModel&) = delete;

 private:
  std::vector<UsbModelRow> rows_;
};

// The text with each "USB-QX-12" read as the new model's name.
inline std::string as_new_model(std::string_view text) {
  std::string result(text);
  for (std::size_t at = result.find(first_quorvex_model); at != std::string::npos;
       at = result.find(first_quorvex_model, at + new_quorvex_model.size())) {
    result.replace(at, first_quorvex_model.size(), new_quorvex_model);
  }
  return result;
}

}  // namespace vx::test
