/*
 * Builds and drives the firmware selection window. The user picks a hardware type, then a
 * connected device, then an architecture, then an automatic or chosen firmware file, and presses
 * Update. update_selection_state dispatches each step; each step hides or shows the panels below
 * it and may run the next one, so listing devices selects the first row and that row can pick its
 * suggested architecture. rows_, filled by list_devices, is what the device combo's index refers
 * to. An update runs the firmware engine while update_running_ blocks the handlers and holds any
 * close, and afterwards the list is rebuilt and the updated device selected again.
 */
#include "fwupdate/firmware_selection_form.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string_view>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/system_helpers.h"
#include "fwupdate/architecture_table.h"
#include "fwupdate/file_helpers.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/selection_pictures.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/update_progress_form.h"
#include "fwupdate/updater_link.h"
#include "fwupdate/updater_usb_ports.h"
#include "fwupdate/web_pages.h"
#include "fwupdate/window_lost_result.h"
#include "interface/byte_protocol.h"
#include "interface/firmware_request.h"
#include "interface/link_state.h"
#include "interface/port_ranges.h"
#include "interface/port_table.h"
#include "interface/usb_routing.h"
#include "platform/ws/application.h"
#include "platform/ws/color.h"
#include "platform/ws/display.h"
#include "platform/ws/font.h"
#include "platform/ws/messages.h"
#include "platform/ws/placed_controls.h"
#include "platform/ws/shell.h"

namespace vx::updater {
namespace {

constexpr const char* universal_caption =
    "Universal Quorvex Firmware Update and Architecture Selection Utility - Version 1.09";
constexpr const char* osbdm_caption = "Quorvex/Osbdm Firmware Update and Architecture Selection Utility - Version 1.09";
constexpr const char* introduction =
    "New versions of VLX's software products automatically update the firmware of the different hardware "
    "interfaces as necessary. This application allows updating/configuration of the hardware for use with older "
    "applications which do not have this capability.";
constexpr const char* osbdm_item = "OSBDM/OSJTAG - Embedded debug circuitry in Freescale Tower boards";
constexpr const char* undetected_text = "Undetected. Disconnect/Connect USB cable. Click Refresh List.";
// After an update that left no device of the list in its place (a bootloader board runs its new firmware).
constexpr const char* pick_device_text = "Pick a device above, or press Refresh.";
constexpr const char* connect_error = "Error connecting to hardware.";
constexpr const char* waiting_text = "Waiting for the update to end.";
// The byte protocol's command offset for every update run from this window.
constexpr std::uint8_t universal_subcommand_base = 128;
// The window's design size; FormResize also centres the content against this width.
constexpr int selection_form_width = 669, selection_form_height = 583;
// The manual Select button's left edge for the interface types and for the board type, whose
// longer radio caption needs more room.
constexpr int manual_button_left = 204, manual_button_left_board = 270;

// The memos' apostrophe is the single-byte right single quotation mark.
const std::vector<std::string> universal_lines{
    "VLX\x92s Quorvex Universal is an all-in-one development interface which",
    "allows a PC access to the Debug Mode on Freescale Kinetis, ColdFire V1/+V1,",
    "ColdFire V2-4, Qorivva 55xx/56xx, HCS08,  HC(S)12(X), RS08, and DSC",
    "microcontrollers . It connects between a USB port on a Windows machine and",
    "the standard debug connector on the target. The Freescale microcontrollers are",
    "supported via the multiple headers located on the Quorvex Universal.",
};
const std::vector<std::string> universal_fx_lines{
    "VLX\x92s Quorvex Universal FX is a high speed, powerful, all-in-one development interface",
    "which allows a PC access to the Debug Mode on Freescale Kinetis, ColdFire V1/+V1,",
    "ColdFire V2-4, Qorivva 55xx/56xx, HCS08,  HC(S)12(X), RS08, DSC, 68HC16, and 63xxx",
    "microcontrollers . It connects between a USB port on a Windows machine and the",
    "standard debug connector on the target. The Freescale microcontrollers are supported via",
    "the multiple headers located on the Quorvex Universal.",
};
const std::vector<std::string> osbdm_lines{
    "Freescale embeds an open source debug processor in many of it's Tower cards and",
    "Demonstration boards. VLX has taken a leading role, along with the open source",
    "community, in maintaining and updating the firmware of this hardware. This utility allows",
    "updating of the firmware of these boards.",
    "",
    "The Quorvex Universal is a much higher speed, more fully featured, interface designed to",
    "work either with the tower cards or the user's own target hardware.",
};

std::unique_ptr<ws::Button> make_button(ws::Window* parent, std::string_view caption, int left, int top, int width) {
  auto button = ws::make_control<ws::Button>(parent, left, top, width, 25);
  button->set_caption(caption);
  return button;
}

// Each picture takes its own size and starts hidden; show_hardware_type shows the one for the
// chosen type.
std::unique_ptr<ws::Image> make_selection_picture(ws::Window* parent, ws::Picture picture, int left, int top) {
  auto image = ws::make_control<ws::Image>(parent, left, top, picture.width, picture.height);
  image->set_picture(std::move(picture));
  image->hide();
  return image;
}

std::unique_ptr<ws::Memo> make_memo(ws::Window* parent, const std::vector<std::string>& lines) {
  // All three memos share one place and start hidden; only the chosen type's is shown.
  auto memo = ws::make_control<ws::Memo>(parent, 164, 40, 497, 126);
  // The lines are the texts' own; a smaller face keeps the longest inside the memo.
  memo->set_font({.height = 10});
  memo->set_lines(lines);
  memo->set_tab_stop(false);
  memo->hide();
  return memo;
}

const ws::Font bold_font{.bold = true};
const ws::Font link_font{.underline = true, .color = ws::color::blue};

// A link label shows its white background while the pointer is over it.
void make_link(ws::Label& label, std::function<void()> open) {
  label.set_color(ws::color::white);
  label.set_transparent(true);
  label.on_click = [open = std::move(open)](ws::Window&) { open(); };
  // The handlers live in the label itself, so the captured reference stays valid while they can
  // run.
  label.on_mouse_enter = [&label](ws::Window&) { label.set_transparent(false); };
  label.on_mouse_leave = [&label](ws::Window&) { label.set_transparent(true); };
}

// Any entry named like "osbdmens*.*", letters in either case, as the file searches match.
bool any_board_firmware_beside(const ShortText& folder) {
  constexpr std::string_view stem = "osbdmens";
  std::error_code failed;
  // A folder that cannot be read, or an error while iterating, counts as having no such file.
  for (std::filesystem::directory_iterator entry(folder.str(), failed), end; !failed && entry != end;
       entry.increment(failed)) {
    const std::string name = lower_case(ShortText(entry->path().filename().string())).str();
    // E.g. "OSBDMENS_k20.S19" matches, but a bare "osbdmens" does not.
    if (name.starts_with(stem) && name.find('.', stem.size()) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Tupdatefirmwareselectionform::Tupdatefirmwareselectionform(ShortText program_folder,
                                                           fwupdate::Taskupdate_bdmquorvex1& progress)
    : program_folder_(std::move(program_folder)), progress_(progress) {
  // Every control is built here at fixed design coordinates, with the window centred on the
  // screen; later steps only show, hide, move or refill them.
  set_caption(universal_caption);
  set_bounds((ws::screen_width() - selection_form_width) / 2, (ws::screen_height() - selection_form_height) / 2,
             selection_form_width, selection_form_height);
  set_color(ws::color::button_face);

  // The top panel holds the logo, introduction and home link and stays visible throughout.
  panel2_ = ws::make_control<ws::Panel>(this, 0, 0, selection_form_width, 75);
  panel2_->set_align(ws::Align::top);
  logo_ = make_selection_picture(panel2_.get(), draw_logo(), 8, 5);
  logo_->show();
  logo_->on_click = [this](ws::Window&) { Label7Click(); };
  introduction_ = ws::make_label(panel2_.get(), introduction, 84, 6, ws::Font{});
  introduction_->set_auto_size(false);
  introduction_->set_word_wrap(true);
  introduction_->set_bounds(84, 6, 570, 42);
  home_link_ = ws::make_label(panel2_.get(), "www.velmorix.example", 84, 52, link_font);
  make_link(*home_link_, [this] { Label7Click(); });

  panel1_ = ws::make_control<ws::Panel>(this, 0, 75, selection_form_width, 200);
  hardware_label_ = ws::make_label(panel1_.get(), "1. Select Hardware Type : ", 8, 12, bold_font);
  hardware_type_ = ws::make_control<ws::ComboBox>(panel1_.get(), 180, 8, 481, 21);
  hardware_type_->set_font(bold_font);
  hardware_type_->set_items({"Quorvex Universal - Low cost Debug Interface",
                             "Quorvex Universal FX - High Speed Debug Interface"});
  // The first interface type is preselected; FormShow builds its device list.
  hardware_type_->set_item_index(0);
  hardware_type_->on_change = [this](ws::ComboBox&) { HarwareTypeComboBoxChange(); };
  // The three pictures overlap in one place; only one is visible at a time.
  universal_image_ = make_selection_picture(panel1_.get(), draw_universal(), 8, 44);
  fx_image_ = make_selection_picture(panel1_.get(), draw_universal_fx(), 8, 44);
  osbdm_image_ = make_selection_picture(panel1_.get(), draw_osbdm_board(), 8, 44);
  universal_memo_ = make_memo(panel1_.get(), universal_lines);
  fx_memo_ = make_memo(panel1_.get(), universal_fx_lines);
  osbdm_memo_ = make_memo(panel1_.get(), osbdm_lines);
  information_label_ = ws::make_label(panel1_.get(), "Information : ", 8, 176, bold_font);
  // Placed just right of the bold label, so its left edge depends on that label's measured width.
  hardware_link_ = ws::make_label(panel1_.get(), "Click this link for more information on this hardware",
                              16 + information_label_->width(), 176, link_font);
  make_link(*hardware_link_, [this] { Label6Click(); });

  device_panel_ = ws::make_control<ws::Panel>(this, 0, 275, selection_form_width, 76);
  device_label_ = ws::make_label(device_panel_.get(), "2. Select Device : ", 8, 12, bold_font);
  device_ = ws::make_control<ws::ComboBox>(device_panel_.get(), 200, 8, 450, 21);
  device_->on_change = [this](ws::ComboBox&) { SelectDeviceComboboxChange(); };
  // Shares the device combo's place and is shown instead of it when no device is found.
  undetected_ = ws::make_label(device_panel_.get(), "", 200, 12, {.bold = true, .color = ws::color::maroon});
  undetected_->hide();
  pick_device_ = ws::make_label(device_panel_.get(), pick_device_text, 380, 44, {.bold = true, .color = ws::color::maroon});
  pick_device_->hide();
  refresh_ = make_button(device_panel_.get(), "Refresh list of devices", 200, 40, 170);
  refresh_->on_click = [this](ws::Window&) { RefreshButtonClick(); };
  identify_ = make_button(device_panel_.get(), "Identify unit by blinking LEDs", 380, 40, 200);
  identify_->hide();
  // The identify button is created hidden and disabled; the hide step disables it again.
  identify_->set_enabled(false);

  architecture_panel_ = ws::make_control<ws::Panel>(this, 0, 351, selection_form_width, 40);
  architecture_label_ =
      ws::make_label(architecture_panel_.get(), "3. Select Architecture to Support : ", 8, 12, bold_font);
  architecture_ = ws::make_control<ws::ComboBox>(architecture_panel_.get(), 260, 8, 390, 21);
  architecture_->drop_down_count = 12;
  architecture_->on_change = [this](ws::ComboBox&) { SelectArchitectureComboBoxChange(); };
  // Steps 3 and 4 and the Update button stay hidden until a device is chosen.
  architecture_panel_->hide();

  file_panel_ = ws::make_control<ws::Panel>(this, 0, 391, selection_form_width, 84);
  file_label_ = ws::make_label(file_panel_.get(), "4. Firmware File Selection : ", 8, 6, bold_font);
  automatic_ = ws::make_control<ws::RadioButton>(file_panel_.get(), 8, 30, 190, 17);
  automatic_->set_caption("Automatic");
  automatic_->set_checked(true);
  automatic_name_ = ws::make_label(file_panel_.get(), "Unselected ", manual_button_left, 32, bold_font);
  manual_ = ws::make_control<ws::RadioButton>(file_panel_.get(), 8, 56, 194, 17);
  manual_->set_caption("Choose Firmware Update File");
  manual_select_ = make_button(file_panel_.get(), "Select", manual_button_left, 52, 60);
  manual_select_->on_click = [this](ws::Window&) { ManualFirmwareSelectButtonClick(); };
  manual_name_ = ws::make_label(file_panel_.get(), "Unselected ", manual_button_left + 70, 56, bold_font);
  file_panel_->hide();

  update_ = make_button(this, "Update Firmware", 8, 490, 160);
  update_->set_font(bold_font);
  update_->on_click = [this](ws::Window&) { UpdateFirmwareButtonClick(); };
  result_ = ws::make_label(this, "Ready", 190, 492, {.height = 16, .bold = true, .color = ws::color::window_text});
  // Every step and the Update button show.
  minimum_size = {selection_form_width, update_->top() + update_->height() + 8};

  on_show = [this](ws::Form&) { FormShow(); };
  on_resize = [this](ws::Window&) { FormResize(); };
  // The running update gets the first say over the close action, before end_run_at_close.
  on_close = [this](ws::Form&, ws::CloseAction& action) {
    update_running_.ask(action);
    end_run_at_close(action);
  };
  // The window stays until the update has ended: it says why.
  update_running_.on_held = [this] { show_result_line(waiting_text, ws::color::button_face); };
}

Tupdatefirmwareselectionform::~Tupdatefirmwareselectionform() = default;

void Tupdatefirmwareselectionform::FormCreate() {
  // The board type is offered only when the program folder holds at least one board firmware file;
  // it is added after the two interface types, so it becomes the third item.
  if (!any_board_firmware_beside(program_folder_)) return;
  hardware_type_->add_item(osbdm_item);
  set_caption(osbdm_caption);
}

// Each showing rebuilds the list for the selected hardware type.
void Tupdatefirmwareselectionform::FormShow() { update_selection_state(step_hardware); }

// The panels span the window; in a window wider than the form (maximised) what they hold, the
// button and the result line stand in its middle instead of at its left edge.
void Tupdatefirmwareselectionform::FormResize() {
  // A window narrower than the form scrolls across the form's width.
  const int width = layout_rect().width();
  for (ws::Panel* panel : {panel1_.get(), file_panel_.get(), architecture_panel_.get(), device_panel_.get()}) {
    // The panels always span the full width; only their contents move.
    panel->set_bounds(panel->left(), panel->top(), width, panel->height());
  }
  // The offset that centres the design width: a window 1069 wide gives (1069 - 669) / 2 = 200, and
  // a narrower one gives 0.
  const int right = std::max(0, (width - selection_form_width) / 2);
  // Controls keep their moved positions, so only the change since the last layout is applied;
  // content_right_ keeps the current offset.
  const int moved = right - content_right_;
  if (moved == 0) return;
  content_right_ = right;
  std::vector<ws::Window*> parts{update_.get(), result_.get()};
  for (ws::Panel* panel :
       {panel2_.get(), panel1_.get(), device_panel_.get(), architecture_panel_.get(), file_panel_.get()}) {
    // Panel children move with the content, while the panels keep their left edge.
    parts.insert(parts.end(), panel->children().begin(), panel->children().end());
  }
  for (ws::Window* part : parts) part->set_bounds(part->left() + moved, part->top(), part->width(), part->height());
}

void Tupdatefirmwareselectionform::HarwareTypeComboBoxChange() {
  // Ignored while an update runs.
  if (update_running_.busy()) return;
  // The last result was another hardware's.
  show_result_line("Ready", ws::color::button_face);
  update_selection_state(step_hardware);
}

void Tupdatefirmwareselectionform::Label6Click() {
  // Opens the page of the type last applied by show_hardware_type, not the combo's current text;
  // any other value opens the home page.
  switch (selected_hardware_type_) {
    case quorvex_universal: fwupdate::open_web_page(universal_page); break;
    case quorvex_universal_fx: fwupdate::open_web_page(universal_fx_page); break;
    case osbdm_board: fwupdate::open_web_page(osbdm_page); break;
    default: fwupdate::open_web_page(home_page); break;
  }
}

void Tupdatefirmwareselectionform::Label7Click() { fwupdate::open_web_page(home_page); }

void Tupdatefirmwareselectionform::update_selection_state(std::uint8_t step) {
  // All steps pass through here, so a running update blocks each of them, including steps that one
  // step starts from another.
  if (update_running_.busy()) return;
  switch (step) {
    case step_hardware: build_device_list(); break;
    case step_architecture: choose_architecture_row(); break;
    case step_device: choose_device(); break;
    case step_hide:
      // Hides steps 3 and 4 and the Update button and disables Identify while a new list is built.
      architecture_panel_->hide();
      file_panel_->hide();
      update_->hide();
      identify_->set_enabled(false);
      break;
    default: break;
  }
}

void Tupdatefirmwareselectionform::show_hardware_type() {
  const int index = hardware_type_->item_index();
  // An index out of range, such as -1 with nothing selected, leaves the previous type and its
  // pictures in place.
  if (index < quorvex_universal || index > osbdm_board) return;
  selected_hardware_type_ = static_cast<std::uint8_t>(index);
  // The board type selects the board device family for enumeration; the other types select the
  // other family.
  updater_usb_ports().usb_device_family =
      index == osbdm_board ? UpdaterUsbPorts::family_osbdm : UpdaterUsbPorts::family_windriver;
  universal_image_->set_visible(index == quorvex_universal);
  universal_memo_->set_visible(index == quorvex_universal);
  fx_image_->set_visible(index == quorvex_universal_fx);
  fx_memo_->set_visible(index == quorvex_universal_fx);
  osbdm_image_->set_visible(index == osbdm_board);
  osbdm_memo_->set_visible(index == osbdm_board);
  fwupdate::firmware_request().update_link_kind = fwupdate::usb_link;
}

void Tupdatefirmwareselectionform::build_device_list() {
  // With no device found, the combo stays hidden and no later step is shown.
  if (!list_devices()) return;
  // The first row is chosen automatically and its step runs at once.
  device_->set_item_index(0);
  update_selection_state(step_device);
}

bool Tupdatefirmwareselectionform::list_devices() {
  // The previous automatic file is forgotten, since the type or device may change.
  automatic_firmware_file_ = ShortText();
  pick_device_->hide();
  show_hardware_type();
  update_selection_state(step_hide);
  // Refresh is disabled during enumeration so it cannot be pressed again meanwhile.
  refresh_->set_enabled(false);
  const std::int32_t total = enumerate_devices();
  refresh_->set_enabled(true);
  // A fresh list lets the first chosen row pick its suggested architecture; choose_device clears
  // this after one use.
  auto_select_architecture_ = true;
  rows_.clear();
  // Device numbers start at 1. device_row drops devices of other types; once max_rows rows are
  // held, further devices are skipped.
  for (std::int32_t i = 1; i <= total; ++i) {
    std::optional<DeviceRow> row = device_row(selected_hardware_type_, vx::GET_USB_DEVICE_DESCRIPTION(i));
    // The table has no room for more.
    if (!row || rows_.size() == max_rows) continue;
    row->port = port_of(PortRange::usb_interface, i);
    row->serial = vx::GET_USB_DEVICE_SERIAL(i);
    // Any number past windriver_count is marked as a board.
    row->board = i > updater_usb_ports().windriver_count;
    rows_.push_back(*row);
  }
  if (rows_.empty()) {
    device_->hide();
    undetected_->set_caption(undetected_text);
    undetected_->show();
    return false;
  }
  std::vector<std::string> texts;
  for (const DeviceRow& row : rows_) texts.push_back(row.text.str());
  device_->set_items(texts);
  device_->show();
  undetected_->hide();
  return true;
}

void Tupdatefirmwareselectionform::list_again(const DeviceIdentity& updated, int architecture) {
  if (!list_devices()) return;
  // The updated device is found by its identity, not by its row, because the rebuilt list may
  // order rows differently.
  const std::optional<std::size_t> row = find_device(rows_, updated);
  // Another device in its place would get the file chosen for this one.
  if (!row) {
    device_->set_item_index(-1);
    pick_device_->show();
    return;
  }
  device_->set_item_index(static_cast<int>(*row));
  // The architecture chosen before the update is restored below instead of the row's suggestion.
  auto_select_architecture_ = false;
  update_selection_state(step_device);
  // Negative means no architecture was chosen before the update.
  if (architecture < 0) return;
  architecture_->set_item_index(architecture);
  update_selection_state(step_architecture);
}

bool Tupdatefirmwareselectionform::device_chosen() const {
  // The combo must be shown and its index must name a row of rows_, so -1 or a stale index fails.
  return device_->visible() && device_->item_index() >= 0 && device_->item_index() < static_cast<int>(rows_.size());
}

void Tupdatefirmwareselectionform::choose_device() {
  pick_device_->hide();
  // The architecture list is refilled for the type and left unselected.
  architecture_->set_items(architecture_items(selected_hardware_type_));
  architecture_->set_item_index(-1);
  architecture_panel_->show();
  update_->set_enabled(device_chosen());
  const int device = device_->item_index();
  // The suggestion applies only to the first choice after a fresh list, and only when it names an
  // existing item; a suggestion past the list's end is ignored.
  if (auto_select_architecture_ && device >= 0 && device < static_cast<int>(rows_.size()) &&
      rows_[static_cast<std::size_t>(device)].suggested_architecture < architecture_->item_count()) {
    architecture_->set_item_index(rows_[static_cast<std::size_t>(device)].suggested_architecture);
    update_selection_state(step_architecture);
  }
  auto_select_architecture_ = false;
}

void Tupdatefirmwareselectionform::choose_architecture_row() {
  // choose_architecture gets the raw index; its result is also kept as the board's file pattern.
  osbdm_firmware_pattern_ = choose_architecture(static_cast<std::uint32_t>(architecture_->item_index()));
  const FirmwareNameSet& names = updater_link().names;
  // The interface types take their file-name pattern from the link's names; the board type uses
  // the pattern the architecture gave.
  const ShortText pattern = selected_hardware_type_ == quorvex_universal      ? names.universal_pattern
                            : selected_hardware_type_ == quorvex_universal_fx ? names.universal_fx_pattern
                                                                             : osbdm_firmware_pattern_;
  // The automatic search below looks in the program folder with this pattern.
  fwupdate::firmware_request().update_search_pattern = program_folder_ + pattern;
  // A new pattern drops any manual choice and returns to Automatic. The board caption is longer,
  // so its radio widens and its button and name move right, by the board offset plus
  // content_right_.
  if (pattern != last_firmware_pattern_) {
    manual_firmware_file_ = ShortText();
    manual_name_->set_caption("Unselected");
    last_firmware_pattern_ = pattern;
    automatic_->set_checked(true);
    const bool board = selected_hardware_type_ == osbdm_board;
    manual_->set_caption(board ? "Choose Firmware Update File or S-Record" : "Choose Firmware Update File");
    manual_->set_bounds(manual_->left(), manual_->top(), board ? 260 : 194, manual_->height());
    const int button_left = (board ? manual_button_left_board : manual_button_left) + content_right_;
    manual_select_->set_bounds(button_left, manual_select_->top(), manual_select_->width(), manual_select_->height());
    manual_name_->set_bounds(button_left + 70, manual_name_->top(), manual_name_->width(), manual_name_->height());
  }
  // The found file's name comes from update_decision; with none, the automatic option shows "Not
  // Found" and holds no file.
  if (fwupdate::find_update_firmware_file()) {
    automatic_firmware_file_ = fwupdate::update_decision().update_file_name;
    automatic_name_->set_caption(file_name_part(automatic_firmware_file_).view());
  } else {
    automatic_firmware_file_ = ShortText();
    automatic_name_->set_caption("Not Found");
  }
  file_panel_->show();
  update_->show();
}

void Tupdatefirmwareselectionform::ManualFirmwareSelectButtonClick() {
  if (update_running_.busy()) return;
  // The previous manual choice is cleared before the dialog, so a cancel leaves none.
  manual_firmware_file_ = ShortText();
  manual_name_->set_caption("Unselected");
  const ShortText architecture_text = architecture_->item_index() >= 0
                                          ? ShortText(architecture_->items()[static_cast<std::size_t>(
                                                architecture_->item_index())])
                                          : ShortText();
  const bool board = selected_hardware_type_ == osbdm_board;
  const ShortText title = board ? "Specify OSBDM/OSJTAG " + architecture_text + " Firmware File"
                                : "Specify Quorvex " + architecture_text + " Firmware File";
  const std::string pattern = last_firmware_pattern_.str();
  // The filter is description|pattern, and the board filter also accepts *.s19 files; a typed name
  // without an extension takes the first pattern's extension.
  const std::string filter = board ? "VLX OSBDM/OSJTAG Firmware (" + pattern + ") | " + pattern + ";*.s19"
                                   : "VLX Quorvex Firmware (" + pattern + ") | " + pattern;
  // An empty name sends select_file_dialog straight to the dialog, opened in the program folder;
  // false keeps the default directory unchanged.
  fwupdate::FileChoice choice{.file_name = ShortText(), .default_directory = program_folder_};
  if (!fwupdate::select_file_dialog(choice, title, false, filter)) return;
  if (!board) {
    // For the interface types the file name must contain the type's marker text, in any case of
    // letters; a mismatch shows an error and keeps nothing.
    const char* required = selected_hardware_type_ == quorvex_universal ? "usbqxfs20" : "usbqxfx20";
    if (lower_case(file_name_part(choice.file_name)).view().find(required) == std::string_view::npos) {
      safe_message_dlg(0, "The firmware file selected is not valid for this hardware.", platform::DialogKind::error,
                       platform::button_ok, 0);
      return;
    }
  }
  // A chosen file switches the selection to the manual option.
  manual_->set_checked(true);
  manual_firmware_file_ = choice.file_name;
  manual_name_->set_caption(file_name_part(manual_firmware_file_).view());
}

void Tupdatefirmwareselectionform::show_result(bool failed) {
  show_result_line(failed ? "Last Result = Failure" : "Last Result = Success",
                   failed ? ws::color::maroon : ws::color::green);
}

// White reads on the result's maroon and green; on the grey of "Ready" and "Updating ..." the
// window's text colour does.
void Tupdatefirmwareselectionform::show_result_line(std::string_view text, ws::Color form_colour) {
  // The whole window takes the colour, not only the label.
  set_color(form_colour);
  ws::Font font = result_->font();
  font.color = form_colour == ws::color::button_face ? ws::color::window_text : ws::color::white;
  result_->set_font(font);
  result_->set_caption(text);
}

bool Tupdatefirmwareselectionform::open_selected_device() {
  const bool board = selected_hardware_type_ == osbdm_board;
  // A board whose row text contains BOOTLOADER, in any case, is opened through the bootloader path
  // without the row's port; the device family and interface class are set here explicitly.
  if (board && upper_case(ShortText(device_->text())).view().find("BOOTLOADER") != std::string_view::npos) {
    if (!osbdm_bootloader_open_device_in_bootloader_mode()) return false;
    updater_usb_ports().usb_device_family = UpdaterUsbPorts::family_osbdm;
    link_state().interface_class = InterfaceClass::usb_interface;
    return true;
  }
  const DeviceRow& row = rows_[static_cast<std::size_t>(device_->item_index())];
  // Other devices load the driver of the row's port and reset the cable; success needs both the
  // load and a non-zero link status after the reset.
  const bool loaded = LOAD_PORT_DRIVER(static_cast<std::uint16_t>(row.port));
  updater_link().check_firmware_once = false;
  RESET_CABLE();
  return loaded && link_state().link_status != 0;
}

// Prepares the engine's shared request and decision state, opens the chosen device and runs one
// update with the chosen file. use_explicit_file is cleared on every normal return.
Tupdatefirmwareselectionform::UpdateEnd Tupdatefirmwareselectionform::run_update() {
  fwupdate::UpdateDecision& decision = fwupdate::update_decision();
  fwupdate::FirmwareRequest& request = fwupdate::firmware_request();
  UpdaterLink& link = updater_link();
  decision.update_failed = false;
  byte_protocol().command_offset = universal_subcommand_base;
  request.update_link_kind = fwupdate::usb_link;
  // Clears the previous run's flash and interface versions.
  link.flash_version_major = link.flash_version_minor = 0;
  request.interface_firmware_version = 0;
  request.use_explicit_file = true;
  // The file follows the radio selection; the other option's file is ignored.
  request.explicit_firmware_file = automatic_->checked() ? automatic_firmware_file_ : manual_firmware_file_;
  if (trim(request.explicit_firmware_file).empty()) {
    request.use_explicit_file = false;
    return UpdateEnd::no_file;
  }
  // The progress window hides its other labels and shows only the update file's name.
  progress_.Label1().hide();
  progress_.Label2().hide();
  progress_.Label4().hide();
  progress_.currentfirmwarelabel().hide();
  progress_.updatefirmwarelabel().set_caption(file_name_part(request.explicit_firmware_file).view());
  if (!open_selected_device()) {
    request.use_explicit_file = false;
    return UpdateEnd::not_connected;
  }
  // Tells the engine which family and kind the opened device belongs to.
  decision.windriver_interface = updater_usb_ports().usb_device_family == UpdaterUsbPorts::family_windriver;
  decision.universal_kind = updater_usb_ports().universal_kind;
  fwupdate::ask_update_firmware(ShortText());
  request.use_explicit_file = false;
  // Closes the ports after the run, before the device list is rebuilt.
  close_all_ports();
  return UpdateEnd::ran;
}

void Tupdatefirmwareselectionform::hold_selection(bool held) {
  for (ws::Panel* panel : {panel1_.get(), device_panel_.get(), architecture_panel_.get(), file_panel_.get()}) {
    // Disabling the panels stops every selection control while the update runs.
    panel->set_enabled(!held);
    // Its controls repaint as they now are (greyed while held).
    panel->invalidate_tree();
  }
}

void Tupdatefirmwareselectionform::UpdateFirmwareButtonClick() {
  // Does nothing while an update runs or when no valid device row is selected.
  if (update_running_.busy() || !device_chosen()) return;
  // The identity and architecture are taken before the run, because the list is rebuilt
  // afterwards.
  const DeviceIdentity updated = identity_of(rows_, static_cast<std::size_t>(device_->item_index()));
  const int architecture = architecture_->item_index();
  // The result line and window colour are kept, so a no-file outcome can restore them.
  const std::string result_before = result_->caption();
  const ws::Color colour_before = color();
  update_->set_enabled(false);
  show_result_line("Updating ...", ws::color::button_face);
  // The engine handles window messages while it works: the user's clicks and a close must wait.
  update_running_.begin();
  hold_selection(true);
  // Opening the device takes seconds before the engine lets the loop paint: shown at once.
  repaint();
  ws::present_on_display();
  // Starts as not_connected, so an exception from run_update is reported as a connection failure.
  UpdateEnd end = UpdateEnd::not_connected;
  try {
    end = run_update();
  } catch (const std::exception&) {
    // The explicit file is cleared here because an exception skips run_update's own clearing.
    fwupdate::firmware_request().use_explicit_file = false;
  }
  hold_selection(false);
  // end() reports whether a close was held during the run.
  const bool close_held = update_running_.end();
  if (end == UpdateEnd::ran) {
    list_again(updated, architecture);
    // Only an update that ran to its end counts: a file gone since it was chosen runs none.
    const fwupdate::UpdateDecision& decision = fwupdate::update_decision();
    // A run that finished without update_done, as well as a failed one, shows Failure.
    show_result(decision.update_failed || !decision.update_done);
    // A refusal that no retry mends asked no question: the user is still told what was refused.
    if (decision.update_failed && decision.retry_futile) {
      safe_message_dlg(0, fwupdate::failed_update_text(), platform::DialogKind::error, platform::button_ok, 0);
    }
  } else if (end == UpdateEnd::no_file) {
    safe_message_dlg(0, "Error - no firmware file selected.", platform::DialogKind::error, platform::button_ok, 0);
    // Nothing ran: the window shows what it showed before.
    show_result_line(result_before, colour_before);
  } else if (end == UpdateEnd::not_connected) {
    safe_message_dlg(0, connect_error, platform::DialogKind::error, platform::button_ok, 0);
    show_result(true);
  }
  // The button follows the rebuilt list and stays disabled when no row is selected.
  update_->set_enabled(device_chosen());
  // A close held during the run is carried out now. With the display lost, the result is passed on
  // with 0 for a finished, successful update and 1 otherwise; else the close message is posted
  // again.
  if (close_held && ws::display_was_lost()) {
    const bool succeeded = end == UpdateEnd::ran && !fwupdate::update_decision().update_failed &&
                           fwupdate::update_decision().update_done;
    fwupdate::end_with_result_of_lost_window(*this, result_->caption(), succeeded ? 0 : 1);
  } else if (close_held) {
    ws::post_message(handle(), ws::msg::close);
  }
}

}  // namespace vx::updater
