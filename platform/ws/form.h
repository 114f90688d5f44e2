#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dialogs.h"
#include "platform/ws/window.h"

namespace vx::ws {

class MainMenu;

enum class WindowState { normal, minimized, maximized };

// The caption bar of a form inside another window (all of its frame when maximised).
inline constexpr int child_frame_caption_height = 18;
enum class CloseAction { none, hide, minimize };

// A form: a window with a caption, the control that has or last had its
// focus, modal showing and closing. Closing the main form ends the
// application.
class Form : public Window {
 public:
  explicit Form(Window* parent = nullptr);
  ~Form() override;

  const std::string& caption() const { return text(); }
  void set_caption(std::string_view caption) { set_text(caption); }

  // The control that gets the focus when the form does.
  Window* active_control() const;
  void set_active_control(Window* control);
  // Focuses the active control, else the first in tab order, else the form.
  void activate();
  // A top-level form activated again: the focus goes back to where it was when it left the
  // form (in a form inside it too), else as activate() puts it.
  void reactivate();
  // Moves the focus to the next (or previous) control in tab order that can
  // take it, starting after `current` (nullptr: from the start).
  bool select_next(Window* current, bool forward);

  // The form sees its controls' keys first.
  bool key_preview = false;
  // Inside another window, the form draws a frame of its own: border, caption and border icons,
  // by which the user moves and resizes it (in normal state), minimises, maximises and restores
  // it within that window.
  bool child_frame = false;
  MainMenu* menu = nullptr;
  // The smallest client area the user can size the form to: a top-level form's window, or a
  // form inside another window by its own frame.
  Size minimum_size;

  // Inside another window: the smallest size the form's own frame lets it take in normal state,
  // its minimum client area with the frame around it.
  Size smallest_framed_size() const;

  WindowState window_state() const { return window_state_; }
  void set_window_state(WindowState state);
  void bring_to_front();

  // Shows the form, runs messages until a button or code sets the modal
  // result, and returns it. With no input left to wait for, the installed
  // dialog responder answers for the user, so it never blocks headless.
  int show_modal();
  int modal_result() const { return modal_result_; }
  void set_modal_result(int result) { modal_result_ = result; }
  // What the form answers when shown modally with nobody to answer it.
  platform::DialogResult unattended_result = platform::result_none;

  // Asks on_close what to do: hide (the default; a modal form's modal
  // result becomes Cancel), minimise, or nothing. The main form is never
  // closed here: its on_close ends the run at the gate (exit_application).
  void close();

  std::function<void(Form&)> on_show;
  std::function<void(Form&)> on_activate;
  std::function<void(Form&, CloseAction& action)> on_close;

  LResult window_proc(Message& message) override;

 protected:
  void visibility_changed() override;
  Insets frame_insets() const override;
  void paint_frame(Canvas& canvas) override;
  void parent_resized() override;
  // A top-level form smaller than its minimum_size (the screen has no room for more) lays its
  // controls out at that size, moved by what it is scrolled.
  Rect layout_rect() const override;

 private:
  friend void change_focus(Window* target);
  friend void remember_focus_left_behind(Window* old_focus, Window* target);

  // What a press on the child frame started.
  enum class FramePart : std::uint8_t { none, client, caption, edges, minimize, maximize };
  bool framed() const;
  // Places a framed form for the state it just took, coming from `from`.
  void place_in_frame(WindowState from);
  // A framed form in normal state is moved, then made smaller (not below its smallest framed
  // size), to lie inside its parent's client area.
  void keep_inside_parent();
  FramePart frame_part_at(Point point, int* edges = nullptr) const;
  WindowState state_after(FramePart icon) const;
  // True when the message belonged to the child frame.
  bool frame_mouse(const Message& message);
  FramePart frame_press_ = FramePart::none;
  int frame_edges_ = 0;
  Point frame_from_;
  Rect frame_bounds_;
  Rect normal_bounds_;

  platform::FormDialog modal_question() const;

  // What does not fit a top-level form's window scrolls: its scroll bars show where the client
  // area is smaller than minimum_size, and move its controls.
  bool scrolls() const;
  void fit_scrolling();
  void scroll_request(ScrollBarKind kind, int code, int thumb);
  void scroll_to(Point origin);
  Point scrolled_;
  bool fitting_scroll_ = false;

  WindowHandle active_control_ = no_window;
  WindowHandle focus_left_behind_ = no_window;
  WindowState window_state_ = WindowState::normal;
  bool modal_ = false;
  int modal_result_ = 0;
};

}  // namespace vx::ws
