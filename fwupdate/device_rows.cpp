/*
 * Turns a hardware type and a USB description into a DeviceRow with display text and a suggested
 * architecture, or nothing when the description is not of that type. Interface rows cut the
 * configuration word out of the model text and look it up in one table; OSBDM and OSJTAG boards
 * take their architecture from hint words found in the upper-cased description. The helpers use
 * 1-based positions, with 0 for "not found".
 */
#include "fwupdate/device_rows.h"

#include <array>
#include <string>
#include <string_view>

#include "foundation/kstring.h"
#include "fwupdate/architecture_table.h"
#include "interface/drivers/usb_models.h"

namespace vx::updater {
namespace {

// Positions count from 1 and 0 means "not found", as in the model texts'
// own layout rules; copies and removals stay inside the text.
std::size_t position(std::string_view part, std::string_view text) {
  const std::size_t at = text.find(part);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string copy(const std::string& text, std::size_t from, std::ptrdiff_t count) {
  if (count <= 0 || from < 1 || from > text.size()) return {};
  // Positions count from 1, so position 1 is index 0. A count of zero or less, or a start outside
  // the text, gives an empty copy.
  return text.substr(from - 1, static_cast<std::size_t>(count));
}

// Removes the first `last` characters; a 0 from a failed position() removes nothing.
void remove_through(std::string& text, std::size_t last) { text.erase(0, std::min(last, text.size())); }

// The model text after the ": " that follows the maker's part, less the
// words up to the second "-".
std::string model_rest(const std::string& description) {
  std::string rest = copy(description, position(":", description) + 2, static_cast<std::ptrdiff_t>(description.size()));
  // Each call removes through the next "-", two in all; when no "-" is left, the text stays as it
  // is.
  remove_through(rest, position("-", rest));
  remove_through(rest, position("-", rest));
  return rest;
}

struct Configuration {
  const char* word;
  const char* name;
  std::uint8_t architecture;
};

constexpr std::array<Configuration, 6> configurations{{
    {"ARM", "Kinetis", 2},
    {"PPCNEXUS", "Qorivva/PX", 3},
    {"DSC", "DSC", 4},
    {"16/32", "HC16/683xx", 5},
    {"CF", "ColdFire V234", 1},
    {"12", "RS08, S08, S12(X)(Z), ColdFire+ V1", 0},
}};

DeviceRow interface_row(std::string text, const std::string& configuration_word) {
  std::string configuration = upper_case(trim(ShortText(configuration_word))).str();
  std::uint8_t suggestion = no_architecture;
  for (const Configuration& known : configurations) {
    // The word must match exactly after trimming and upper-casing; an unknown word is kept,
    // upper-cased, as the configuration text.
    if (configuration == known.word) {
      configuration = known.name;
      suggestion = known.architecture;
    }
  }
  // An empty configuration adds nothing to the text.
  if (!configuration.empty()) text += "  (" + configuration + " Configuration)";
  return {.text = ShortText(text), .suggested_architecture = suggestion};
}

struct BoardHint {
  const char* word;
  std::uint8_t architecture;
};

// Later hits overwrite earlier ones, so a text naming RS08 ends with RS08 although it holds "S08".
constexpr std::array<BoardHint, 9> board_hints{{
    {"KINETIS", 2},
    {"QORIVVA", 3},
    {"DSC", 4},
    {"16/32", 5},
    {"CFV234", 1},
    {"CFV1", 0},
    {"S08", 7},
    {"RS08", 6},
    {"S12", 8},
}};

}  // namespace

std::optional<DeviceRow> device_row(std::uint8_t hardware_type, const ShortText& description) {
  const std::string text = description.str();
  switch (hardware_type) {
    case quorvex_universal: {
      const std::string_view full_speed = usb_model_text(UsbModel::fs_quorvex);
      if (position(full_speed, text) == 0) return std::nullopt;
      std::string rest = model_rest(text);
      // The configuration is the text before the full-speed model text, less the two characters
      // that precede it: with the model text at position 10, positions 1 to 8 are copied.
      const std::string configuration = copy(rest, 1, static_cast<std::ptrdiff_t>(position(full_speed, rest)) - 2);
      // Removes everything through the last character of the model text, leaving only what follows
      // it.
      remove_through(rest, position(full_speed, rest) + full_speed.size() - 1);
      return interface_row("Quorvex Universal" + rest, configuration);
    }
    case quorvex_universal_fx: {
      if (position(usb_model_text(UsbModel::fx_quorvex), text) == 0) return std::nullopt;
      std::string rest = model_rest(text);
      remove_through(rest, position("(", rest));
      // After removal through "(", the ")" at position p leaves p-1 characters inside the
      // brackets.
      const std::string configuration = copy(rest, 1, static_cast<std::ptrdiff_t>(position(")", rest)) - 1);
      remove_through(rest, position(")", rest));
      return interface_row("Quorvex Universal FX" + rest, configuration);
    }
    case osbdm_board: {
      const std::string upper = upper_case(description).str();
      if (position("OSBDM", upper) == 0 && position("OSJTAG", upper) == 0) return std::nullopt;
      DeviceRow row{.text = description, .suggested_architecture = no_architecture};
      for (const BoardHint& hint : board_hints) {
        if (position(hint.word, upper) != 0) row.suggested_architecture = hint.architecture;
      }
      // A text naming S12Z overrides the S12 hint with architecture 9.
      if (position("S12", upper) != 0 && position("S12Z", upper) != 0) row.suggested_architecture = 9;
      return row;
    }
    // Any other hardware type gives no row.
    default: return std::nullopt;
  }
}

}  // namespace vx::updater
