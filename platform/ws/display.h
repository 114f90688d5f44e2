#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ws/canvas.h"
#include "platform/ws/color.h"
#include "platform/ws/font.h"
#include "platform/ws/form.h"
#include "platform/ws/picture.h"
#include "platform/ws/types.h"

struct pollfd;

namespace vx::ws {

// Where a window's drawing lands in its form's pixels, all in form
// coordinates: the window's client origin, the part the window covers, and
// its showing children, which it must not paint over.
struct Surface {
  WindowHandle form = no_window;
  Point origin;
  Rect clip;
  std::vector<Rect> excluded;
};

struct PopupEntry {
  std::string caption;
  bool enabled = true;
};

// The display backend: every shown form is a top-level window on the
// desktop with pixels of its own, into which the canvas operations of the
// form and its children are rendered.
class Display {
 public:
  virtual ~Display() = default;

  virtual FontMetrics font_metrics(const Font& font) = 0;
  virtual int text_width(const Font& font, std::string_view text) = 0;

  // Shows the form's window with this caption, or brings an existing one up
  // to date. `bounds` holds the outer frame's top left corner (screen) and the
  // client area's size; `minimum` is the smallest client area the user can size it to. A window
  // with an owner stays above the owner's. True when the window was made now: nothing drawn
  // before reached it.
  virtual bool show_form(WindowHandle form, const std::string& caption, const Rect& bounds, Size minimum,
                         WindowHandle owner) = 0;
  // Whether the form has a window on the desktop.
  virtual bool has_form_window(WindowHandle form) const = 0;
  // The part of the screen under `bounds` that windows may take: the screen less the desktop's
  // panels.
  virtual Rect available_area(const Rect& bounds) = 0;
  // What the window manager's frame adds around the form's client area: the frame of its window
  // once that is on the screen, before that the frame last seen around another (none at first).
  virtual Insets frame_margins(WindowHandle form) = 0;
  // Asks the window manager to raise the form's window and make it the active one.
  virtual void raise_form(WindowHandle form) = 0;
  virtual void hide_form(WindowHandle form) = 0;
  virtual void forget_form(WindowHandle form) = 0;
  virtual void set_form_state(WindowHandle form, WindowState state) = 0;

  // Handles the display's pending events without waiting.
  virtual void process_events() = 0;
  // Handles every event the window system sent before this call: one round trip to it first, so
  // that a key or click already made is taken now, whatever the loop's pace.
  virtual void take_all_input() = 0;
  // True once the display's events have waited as long as a user cannot tell: a few
  // milliseconds after they were last handled.
  virtual bool events_due() const = 0;
  // Shows what was rendered so far (handles the display's pending events), which starts the
  // next frame's time.
  virtual void present() = 0;
  // True once a frame's time has passed since the last present.
  virtual bool frame_due() const = 0;
  // Handles the display's events until one of `fds` is readable or the
  // limit has passed; true when the limit ran out. What the user does
  // reaches the window system's queue, whose descriptor is among `fds`.
  virtual bool wait_for_events(std::span<pollfd> fds, std::optional<std::uint64_t> microseconds) = 0;

  // Shows a pop-up menu of the entries at `point` of the form's window and
  // returns at once: nothing the program runs waits for the user. `chosen`
  // gets the index of the item the user chooses, never when the menu is
  // closed. A disabled item cannot be chosen. Opened from the keyboard, the
  // first item that can be chosen is highlighted, so Enter chooses it.
  virtual void popup_menu(WindowHandle form, Point point, const std::vector<PopupEntry>& entries, bool from_keyboard,
                          std::function<void(std::size_t)> chosen) = 0;

  // `picture` holds the pixels of a picture operation.
  virtual void render(const Surface& surface, const DrawOp& op, const Picture* picture) = 0;
  // The colour of a pixel of the form (form coordinates).
  virtual Color pixel(WindowHandle form, Point point) = 0;
  // Writes `area` (form coordinates) of the form's pixels as a PNG file.
  virtual bool save_png(WindowHandle form, const Rect& area, const std::string& path) = 0;
};

// The display, started on first use by the installed backend (see
// display_backend.h); nullptr when headless, so a headless run never starts
// the backend, or when no backend is installed.
Display* display();
// The display if it was started, whether or not the run is headless now; nullptr once its server
// went away (from_display::lost).
Display* started_display();
// True once the display's server went away: nobody sees the windows, nor can answer them.
bool display_was_lost();

// Renders a canvas operation of `window` into its form when a display is
// used. `shift` moves the operation and `limit` (client coordinates of
// `window`) bounds it, for the operations of a copied off-screen canvas.
void render_on_display(WindowHandle window, const DrawOp& op, const Picture* picture, Point shift = {},
                       const Rect* limit = nullptr);
// Shows or updates a shown top-level form's window.
void show_on_display(Window& form);
// Work that keeps the message loop from passing, such as a long run of status lines, still
// shows what it draws a frame at a time: true when a display is used and a frame is due.
bool display_frame_due();
// Paints every window's invalid part now and shows the result on the display.
void present_on_display();
// Raises a shown top-level form's window and activates it through the window manager.
void raise_on_display(Form& form);
// A pixel of the window's client area as painted so far; nothing when
// there is no display or the window's form is not shown.
std::optional<Color> pixel_on_display(Window& window, Point point);
// A pop-up menu at a screen point of a shown form, the active one first, as
// Display::popup_menu shows it; none when there is no display or no form there.
void popup_on_display(const std::vector<PopupEntry>& entries, Point screen, bool from_keyboard,
                      std::function<void(std::size_t)> chosen);
// Writes the window, with its children, as painted so far as a PNG file;
// false when there is no display or the window's form is not shown.
bool save_window_png(Window& window, const std::string& path);

// What the user does in a form's window on the desktop, handed to the
// window system as its own input: keys go to the focused window of the
// form, mouse messages to the window under the point (form coordinates).
namespace from_display {
// `system_key`: Alt held without Ctrl, as the system-key messages want it.
void key(WindowHandle form, std::uint16_t virtual_key, bool down, bool system_key);
void character(WindowHandle form, char character, bool system_key);
void mouse(WindowHandle form, MessageId id, WParam flags, Point point);
void wheel(WindowHandle form, int delta, WParam flags, Point point);
void close(WindowHandle form);
// The window manager activated the form's window.
void activated(WindowHandle form);
// Another window became the active one: a dropped list closes.
void deactivated(WindowHandle form);
void state_changed(WindowHandle form, WindowState state);
// The window manager moved or resized the window (screen coordinates).
void placed(WindowHandle form, const Rect& bounds);
// The caret's blink timer ran out.
void caret_blinked();
// The window server ended the display's connection (it ended, or the window was killed): from
// then on the run is headless, and the main form is closed as its close button closes it.
void lost();
}  // namespace from_display

}  // namespace vx::ws
