#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/short_text.h"

// Which interface model a WinDriver-family USB device is, told by the texts
// of its model text (field 2 of its information line) or its description.
// The programmer and the updater both ask this one table; what a model means
// to each (its device list, firmware file, power switch) stays in their code.
namespace vx {

enum class UsbModel : std::uint8_t {
  quorvex,          // the USB Quorvex
  fs_quorvex,       // a full-speed Universal
  fx_quorvex,       // a Universal FX
  programmer,       // a stand-alone programmer
  trace,            // a trace interface
  reference_board,  // an interface on a reference board, with firmware of its own
  mini,             // the target's power is switched through the interface
  unknown,
};

struct UsbModelRow {
  UsbModel model;
  std::string_view text;
  // At the start of the trimmed text; otherwise anywhere in it.
  bool leading;
};

// One row a model text, in the order a model text is tried against them. A
// new model text of a known kind is one row; a new kind also names, in the
// programmer's and the updater's code, what it means to each.
inline constexpr UsbModelRow usb_model_rows[] = {
    {UsbModel::quorvex, "USB-QX-12", true},
    {UsbModel::fs_quorvex, "(FS)", false},
    {UsbModel::fx_quorvex, "FX", false},
    {UsbModel::programmer, "0", true},
    {UsbModel::trace, "2", true},
    {UsbModel::reference_board, "REF", false},
    {UsbModel::mini, "MINI", false},
};

// The rows every question below is asked against: `usb_model_rows`, or a
// table with a new row that a test puts in place.
struct UsbModelTable {
  std::span<const UsbModelRow> rows = usb_model_rows;
};
UsbModelTable& usb_model_table();
void reset_usb_model_table();

// The model of the first row, among the models the caller knows, that the
// model text fits (compared as given). A text that carries the WinDriver
// sentinel is no USB Quorvex.
UsbModel usb_model_of(const ShortText& model_text, std::span<const UsbModel> known);

// Whether a text of the model stands anywhere in the text (compared as given).
bool usb_text_names(const ShortText& text, UsbModel model);

// The text of the model's first row ("(FS)" for a full-speed Universal, "REF" for a reference board).
std::string_view usb_model_text(UsbModel model);

// Whether the number of one of the model's texts (the "12" of "USB-QX-12", what follows its last
// "-") stands anywhere in the text.
bool usb_number_names(const ShortText& text, UsbModel model);

}  // namespace vx
