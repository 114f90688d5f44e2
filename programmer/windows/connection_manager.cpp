/*
 * Builds the hidden connection manager window and answers the port scan through it. The
 * constructor lays out the interface, CPU, BDM speed and port lists, the number fields from a
 * table and the trim reference field, then registers the window as the connection manager view
 * until its destructor withdraws it. The free functions map the interface selection in the startup
 * settings to an interface class and a port kind mask, and use fixed values when no connection
 * manager window exists. Showing the window loads the settings into the fields; RefreshStatus
 * resets the interface with failure halts off and writes a status line.
 */
#include "programmer/windows/connection_manager.h"

#include <array>
#include <cstdio>

#include "interface/byte_protocol.h"
#include "interface/connection_settings.h"
#include "interface/engine_settings.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/target_pins.h"
#include "programmer/script/current_run.h"
#include "programmer/windows/program_windows.h"
#include "programmer/windows/trim_reference_field.h"

namespace vx::programmer {
namespace {

// Base clock that bdm_speed_entry divides by 2n+5.
constexpr std::int32_t bdm_base_clock_hz = 33000000;

// One number field and its caption label: the field's name, mask and upper range bound, and the
// label's position; the field goes 16 pixels below the label.
struct NumberFieldLayout {
  const char* name;
  const char* caption;
  const char* mask;
  const char* range_high;
  int x;
  int y;
};

// The delays in ms, the bus frequency in Hz; an I/O delay count beyond the
// load cap of 4096 is never kept.
constexpr std::array<NumberFieldLayout, 6> number_fields{{
    {"IODelayCount", "I/O delay count", "iiiiii", "4096", 16, 176},
    {"IODelayCount2", "I/O delay count", "iiiii", "4096", 196, 176},
    {"PowerDownDelay", "Power-down delay (ms)", "iiiiii", "999999", 16, 224},
    {"PowerUpDelay", "Power-up delay (ms)", "iiiiii", "999999", 196, 224},
    {"BusFrequency", "Bus frequency (Hz)", "iiiiiiiiii", "2147483647", 16, 272},
    {"ResetDelay", "Reset delay (ms)", "iiiiiiiiii", "65535", 196, 272},
}};

// status_text prints this byte as "not readable"; every other byte is scaled onto 0 to 5 V.
constexpr std::uint8_t unreadable_voltage = 255;

// Codes 1 and 2 name a reset state; 0 and every other value read as held low or unpowered.
std::string reset_line_text(std::uint8_t line) {
  switch (line) {
    case 1: return "reset seen";
    case 2: return "running";
    default: return "held low or no target power";
  }
}

// For example, a good link, voltage byte 128 and reset code 2 give "Target voltage 2.5 V, reset
// line running", since 128 × 5 / 255 ≈ 2.51 is printed to one decimal.
std::string status_text(bool link_good, std::uint8_t voltage, std::uint8_t reset_line) {
  if (!link_good) return "Interface not responding";
  std::string text = "Target voltage ";
  if (voltage == unreadable_voltage) {
    text += "not readable";
  } else {
    char volts[16];
    std::snprintf(volts, sizeof volts, "%.1f V", voltage * 5.0 / 255.0);
    text += volts;
  }
  return text + ", reset line " + reset_line_text(reset_line);
}

// The switch is on again on every way out, as the rest of the program expects it.
class HaltsOffForRefresh {
 public:
  // Failure halts are off only while this object lives; the destructor turns them back on even
  // when a call inside the scope throws.
  HaltsOffForRefresh() { byte_protocol().halt_on_failure = false; }
  ~HaltsOffForRefresh() { byte_protocol().halt_on_failure = true; }
  HaltsOffForRefresh(const HaltsOffForRefresh&) = delete;
  HaltsOffForRefresh& operator=(const HaltsOffForRefresh&) = delete;
};

}  // namespace

// A name's index is the interface_selection value that interface_class and
// interface_port_kind_mask switch on.
const std::vector<std::string>& interface_type_names() {
  static const std::vector<std::string> names{
      "BDM Quorvex - Parallel Port", "USB HCS08/HCS12/CFV1 Quorvex - USB Port", "Tamberly PRO - Serial Port",
      "Tamberly PRO - Ethernet Port", "Tamberly PRO - USB Port"};
  return names;
}

const std::vector<std::string>& cpu_type_names() {
  static const std::vector<std::string> names{"HCS08 Processor - Autodetect"};
  return names;
}

// Integer division: n = 0 gives 33000000 / 5 = 6600000 Hz, n = 31 gives 33000000 / 67 = 492537 Hz.
std::string bdm_speed_entry(std::int32_t n) {
  return " " + std::to_string(n) + "  -  BDM CLOCK FREQ  =  " + std::to_string(bdm_base_clock_hz / (2 * n + 5)) +
         " Hz";
}

// Without a connection manager window the startup selection is ignored; selections 2, 3 and 4
// share one class.
InterfaceClass interface_class() {
  if (!program_windows().connectiondialog2) return InterfaceClass::parallel_cable;
  switch (startup_settings().interface_selection) {
    case 1: return InterfaceClass::usb_interface;
    case 2: case 3: case 4: return InterfaceClass::standalone_programmer;
    default: return InterfaceClass::parallel_cable;
  }
}

// One bit per kind of port; with no window, 7 is bits 1, 2 and 4 together.
std::uint32_t interface_port_kind_mask() {
  if (!program_windows().connectiondialog2) return 7;
  switch (startup_settings().interface_selection) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 16;
    case 4: return 32;
    default: return 1;
  }
}

Tconnectiondialog2::Tconnectiondialog2()
    : controller_(this),
      interface_type_(std::make_unique<ws::ComboBox>(this)),
      cpu_type_(std::make_unique<ws::ComboBox>(this)),
      cpu_type_label_(std::make_unique<ws::Label>(this)),
      bdm_speed_(std::make_unique<ws::ComboBox>(this)),
      port_(std::make_unique<ws::ComboBox>(this)),
      scanning_(std::make_unique<ws::Label>(this, "SCANNING")),
      status_(std::make_unique<ws::Label>(this)) {
  hide();
  set_caption("VELMORIX Connection Manager");
  // One choice below the other, wide enough for the longest entries.
  set_bounds(0, 0, 372, 376);
  interface_type_->set_bounds(16, 16, 340, 21);
  cpu_type_->set_bounds(16, 48, 340, 21);
  cpu_type_label_->set_bounds(18, 52, 340, 13);
  bdm_speed_->set_bounds(16, 80, 340, 21);
  port_->set_bounds(16, 112, 340, 21);
  scanning_->set_bounds(16, 148, 80, 13);
  status_->set_bounds(104, 148, 252, 13);
  // Each list is filled before its index is set from the startup settings.
  interface_type_->set_items(interface_type_names());
  interface_type_->set_item_index(startup_settings().interface_selection);
  cpu_type_->set_items(cpu_type_names());
  cpu_type_->set_item_index(startup_settings().cpu_type);
  // With a single CPU type the combo box is hidden and a label showing that one name is drawn over
  // nearly the same spot.
  const bool single_cpu_type = cpu_type_names().size() == 1;
  cpu_type_->set_visible(!single_cpu_type);
  cpu_type_label_->set_caption(cpu_type_names().front());
  cpu_type_label_->set_visible(single_cpu_type);
  // Item index equals the speed number n, from 0 to 31.
  for (std::int32_t n = 0; n < bdm_speed_count; ++n) bdm_speed_->add_item(bdm_speed_entry(n));
  scanning_->set_visible(false);
  controller_.Name = "OvcController1";
  MakeNumberFields();
  auto trim_label = std::make_unique<ws::Label>(this, "Trim reference (Hz)");
  trim_label->set_bounds(16, 320, 150, 13);
  labels_.push_back(std::move(trim_label));
  trim_reference_ = make_trim_reference_field(*this, "TrimReference");
  trim_reference_->set_bounds(16, 336, 150, trim_reference_->height());
  // Registered only after every list the port routines touch exists.
  register_connection_manager_view(this);
}

// Field i comes from table row i and is stored at numbers_[i], so the table's rows must stay in
// NumberField order. Each field takes whole numbers from 0 to its row's range_high, and Loaded is
// called after all its settings.
void Tconnectiondialog2::MakeNumberFields() {
  for (std::size_t i = 0; i < number_field_count; ++i) {
    const NumberFieldLayout& layout = number_fields[i];
    auto label = std::make_unique<ws::Label>(this, layout.caption);
    label->set_bounds(layout.x, layout.y, 160, 13);
    labels_.push_back(std::move(label));
    auto field = std::make_unique<controls::TOvcNumericField>(this);
    field->Name = layout.name;
    field->set_bounds(layout.x, layout.y + 16, 150, field->height());
    field->SetDataType(controls::TNumericDataType::nftLongInt);
    field->SetPictureMask(layout.mask);
    field->SetOptions(0);
    field->SetRangeLo("0");
    field->SetRangeHi(layout.range_high);
    field->Loaded();
    numbers_[i] = std::move(field);
  }
}

void Tconnectiondialog2::ShowNumber(NumberField field, std::int32_t value) {
  numbers_[field]->SetAsString(std::to_string(value));
}

// Both I/O delay fields show io_delay_cnt; the trim field takes the custom reference from the
// engine settings.
void Tconnectiondialog2::ShowSettings() {
  const ConnectionSettings& settings = connection_settings();
  ShowNumber(io_delay_count, settings.io_delay_cnt);
  ShowNumber(io_delay_count_2, settings.io_delay_cnt);
  ShowNumber(power_down_delay, settings.power_down_delay_ms);
  ShowNumber(power_up_delay, settings.power_up_delay_ms);
  ShowNumber(reset_delay, settings.reset_delay_ms);
  show_trim_reference(*trim_reference_, engine_settings().trim.custom_reference);
}

// The interface is reset and BKGD driven low before both reads; the link state is read after the
// halts are back on.
void Tconnectiondialog2::RefreshStatus() {
  std::uint8_t voltage = unreadable_voltage;
  std::uint8_t reset_line = 0;
  {
    HaltsOffForRefresh halts_off;
    RESET_CABLE();
    DRIVE_BKGD_LOW();
    voltage = READ_VOLTAGE();
    reset_line = READ_RESET_LINE();
  }
  status_->set_caption(status_text(link_state().link_status != 0, voltage, reset_line));
}

// The base class handles the change first; the fields are reloaded only on becoming visible.
void Tconnectiondialog2::visibility_changed() {
  ws::Form::visibility_changed();
  if (visible()) ShowSettings();
}

Tconnectiondialog2::~Tconnectiondialog2() { register_connection_manager_view(nullptr); }

void Tconnectiondialog2::show_scanning(bool visible) {
  // Repainted at once, so the new state is drawn without waiting for a later paint.
  scanning_->set_visible(visible);
  scanning_->repaint();
}

void Tconnectiondialog2::clear_port_list() { port_->clear_items(); }

// Returns the list size after the add, the new item's 1-based position: the first port added gives
// 1.
std::int32_t Tconnectiondialog2::add_port_item(const ShortText& name) {
  port_->add_item(name.view());
  return static_cast<std::int32_t>(port_->items().size());
}

// The largest mask is 32, so narrowing to a byte loses nothing.
std::uint8_t Tconnectiondialog2::port_kind_mask() const {
  return static_cast<std::uint8_t>(programmer::interface_port_kind_mask());
}

}  // namespace vx::programmer
