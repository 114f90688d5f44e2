/*
 * Builds fwscout's window in code: a top panel with a picture, text labels and three link labels,
 * a list that fills the middle, and a bottom panel with Refresh and two more links. Showing the
 * window and clicking Refresh both run build_device_list, which clears the list, enumerates the
 * devices and appends the lines device_lines makes for that count. Closing the window goes to
 * end_run_at_close. The constructor also derives a minimum size from the measured label widths and
 * the list's row height, so every control and a few rows stay visible.
 */
#include "utilities/fwscout_form.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/run_control.h"
#include "fwupdate/update_pictures.h"
#include "fwupdate/updater_usb_ports.h"
#include "fwupdate/web_pages.h"
#include "platform/ws/application.h"
#include "platform/ws/color.h"
#include "platform/ws/font.h"
#include "platform/ws/placed_controls.h"
#include "platform/ws/shell.h"
#include "utilities/scout_device_lines.h"

namespace vx::utilities::fwscout_form {
namespace {

constexpr const char* scout_caption_text = "Quorvex Universal / Osbdm / Osjtag - Firmware Information Utility v1.00";
constexpr const char* link_text = "Click this link for more information on this hardware";
constexpr int scout_form_width = 870, scout_form_height = 484;
// The bottom panel gets what the two fixed heights leave of the form: 484 - 107 - 284 = 93.
constexpr int panel_height = 107, list_height = 284, bottom_height = scout_form_height - panel_height - list_height;
constexpr int minimum_list_rows = 4;

// With parent_color off, the link keeps its own white background instead of the panel's color.
std::unique_ptr<ws::Label> make_link(ws::Window* parent, int left, int top) {
  auto link = ws::make_label(parent, link_text, left, top);
  link->set_font({.underline = true, .color = ws::color::blue});
  link->parent_color = false;
  link->set_color(ws::color::white);
  return link;
}

}  // namespace

TForm1::TForm1() {
  set_caption(scout_caption_text);
  // Centered on the screen; on a screen 1920 wide, the left edge is (1920 - 870) / 2 = 525.
  set_bounds((ws::screen_width() - scout_form_width) / 2, (ws::screen_height() - scout_form_height) / 2,
             scout_form_width, scout_form_height);
  on_show = [this](ws::Form&) { FormShow(); };
  on_close = [](ws::Form&, ws::CloseAction& action) { end_run_at_close(action); };

  // The panel and the list lie along the top: they follow the window's width.
  panel_ = std::make_unique<ws::Panel>(this);
  panel_->set_bounds(0, 0, scout_form_width, panel_height);
  // The bounds are set first for the initial layout; top alignment then ties the panel's width to
  // the window.
  panel_->set_align(ws::Align::top);
  ws::Picture picture = fwupdate::draw_usb_interface();
  image_ = std::make_unique<ws::Image>(panel_.get());
  // The picture is centered vertically in the panel; a picture 95 high would sit at (107 - 95) / 2
  // = 6.
  image_->set_bounds(6, (panel_height - picture.height) / 2, picture.width, picture.height);
  image_->set_picture(std::move(picture));
  const int left = 16 + image_->width();
  label4_ = ws::make_label(panel_.get(),
                       "This application displays all Universal Quorvex, Osbdm, and Osjtag devices currently connected "
                       "to the PC.",
                       left, 10);
  label2_ = ws::make_label(panel_.get(), "Universal Quorvex : ", left, 38);
  label1_ = ws::make_label(panel_.get(), "Tamberly Stand-Alone Programmer and Debug Interface :", left, 58);
  label13_ = ws::make_label(panel_.get(), "Osbdm / Osjtag Embedded Design :", left, 78);
  // The links line up behind the longest label, whatever the display's font makes of it.
  const int links = left + std::max({label2_->width(), label1_->width(), label13_->width()}) + 12;
  label6_ = make_link(panel_.get(), links, 38);
  label6_->on_click = [this](ws::Window&) { Label6Click(); };
  label3_ = make_link(panel_.get(), links, 58);
  label3_->on_click = [this](ws::Window&) { Label3Click(); };
  label14_ = make_link(panel_.get(), links, 78);
  label14_->on_click = [this](ws::Window&) { Label14Click(); };

  list_ = std::make_unique<ws::ListBox>(this);
  list_->set_bounds(0, panel_height, scout_form_width, list_height);
  // Client alignment gives the list whatever the top and bottom panels leave, so it takes all
  // extra height.
  list_->set_align(ws::Align::client);
  list_->set_font({.name = "Courier New", .height = 13});

  // The Refresh button and the information lie along the bottom; the list takes what is left.
  bottom_ = std::make_unique<ws::Panel>(this);
  // The bottom panel starts at 484 - 93 = 391 and is then held to the bottom by its alignment.
  bottom_->set_bounds(0, scout_form_height - bottom_height, scout_form_width, bottom_height);
  bottom_->set_bevel_outer(ws::Bevel::none);
  bottom_->set_align(ws::Align::bottom);
  refresh_ = std::make_unique<ws::Button>(bottom_.get(), "Refresh");
  refresh_->set_bounds(8, 10, 90, 25);
  refresh_->on_click = [this](ws::Window&) { refreshbuttonClick(); };
  set_active_control(refresh_.get());
  label5_ = ws::make_label(bottom_.get(), "Information : ", 120, 16);
  label9_ = ws::make_label(bottom_.get(), "Tamberly Pro Stand Alone Programmer :", 120, 40);
  const int info_links = 120 + label9_->width() + 12;
  // Label8 and Label10 get no click handler.
  label8_ = make_link(bottom_.get(), info_links, 40);
  label10_ = make_link(bottom_.get(), info_links, 60);

  // Every control shows, and the list some rows.
  const int widest = std::max({label4_->left() + label4_->width(), label14_->left() + label14_->width(),
                               label8_->left() + label8_->width()});
  const int list_border = list_->height() - list_->client_rect().height();
  // If rows were 16 high with a 4 pixel border, the minimum height would be 107 + 4 * 16 + 4 + 93
  // = 268.
  minimum_size = {widest + 8, panel_height + minimum_list_rows * list_->item_height() + list_border + bottom_height};
}

TForm1::~TForm1() = default;

void TForm1::FormShow() { build_device_list(); }

void TForm1::refreshbuttonClick() { build_device_list(); }

void TForm1::Label6Click() { fwupdate::open_web_page(universal_page); }

void TForm1::Label3Click() { fwupdate::open_web_page(programmers_page); }

void TForm1::Label14Click() { fwupdate::open_web_page(osbdm_page); }

void TForm1::build_device_list() {
  list_->clear_items();
  // Refresh stays disabled during enumeration, and pending messages are processed so the emptied
  // list and the disabled button are dealt with before enumeration runs.
  refresh_->set_enabled(false);
  ws::process_messages();
  // The leading empty entry comes first, ahead of every device line and of the no-devices text.
  list_->add_item("");
  const std::int32_t count = updater::enumerate_devices();
  // Refresh is enabled again before the lines are added, once enumeration has returned its count.
  refresh_->set_enabled(true);
  for (const std::string& line : device_lines(count)) list_->add_item(line);
}

}  // namespace vx::utilities::fwscout_form
