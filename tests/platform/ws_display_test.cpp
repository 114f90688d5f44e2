/*
 * These tests check when the display layer uses a display server and what the Qt backend does with
 * one. The DisplaySelection tests change the process environment and open real sockets. After each
 * change they call reset_application so that headless() is worked out again, and at the end they
 * restore the backend and the environment. DisplayTest runs the backend on Qt's offscreen platform
 * and reads pixels back to check that canvas calls draw what they should. Keys, clicks, wheel
 * turns, closes, state changes and activation sent through the display must arrive as
 * window-system messages and form state. The last tests time the loop: busy passes, a modal wait
 * that only a user click ends, and a wakeup from a watched descriptor.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ws/buttons.h"
#include "platform/ws/caret.h"
#include "platform/ws/controls.h"
#include "platform/ws/display.h"
#include "platform/ws/display_backend.h"
#include "platform/ws/display_server.h"
#include "platform/ws/form.h"
#include "platform/ws/qt/qt_backend.h"
#include "platform/ws/reset.h"
#include "platform/ws/timer.h"
#include "support/display_input.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/test_loop_end.h"
#include "support/typing_field.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using test::TypingField;

// The variables the display choice depends on. Each selection case clears them first so that no
// case sees another's settings.
constexpr const char* display_variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VX_HEADLESS"};

// unsetenv of a variable that is not set does nothing, so this can run at any time.
void clear_display_variables() {
  for (const char* name : display_variables) unsetenv(name);
}

// A server's listening socket; `path` starting with '@' is abstract.
class ListeningSocket {
 public:
  // A leading '@' is replaced by a NUL byte, which puts the socket in the Linux abstract
  // namespace. The address length counts only the path's bytes, with no trailing NUL. For
  // "@/tmp/.X11-unix/X4711" that is 21 bytes after sun_path's offset.
  explicit ListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (path.front() == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    // listening_ stays false if either bind or listen fails, so tests can assert on it before
    // relying on the socket.
    listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0;
  }
  // The destructor closes the descriptor, so copying is deleted: two copies would close it twice.
  ~ListeningSocket() { ::close(fd_); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  bool listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

// Per the table, a DISPLAY only counts when its X socket answers: ":4711" and "unix:4711.0" reach
// the abstract X4711 socket, while ":4712" reaches nothing. A relative WAYLAND_DISPLAY is looked
// up under XDG_RUNTIME_DIR. An offscreen QT_QPA_PLATFORM needs no server, and VX_HEADLESS=1 makes
// the run headless over any other setting.
TEST(DisplaySelection, ADisplayIsUsedOnlyWhereAServerAnswers) {
  const test::TempDir dir;
  const std::string wayland_socket = (dir.path() / "wayland-7").string();
  const ListeningSocket x11("@/tmp/.X11-unix/X4711");
  const ListeningSocket wayland(wayland_socket);
  ASSERT_TRUE(x11.listening());
  ASSERT_TRUE(wayland.listening());
  const std::string no_wayland = (dir.path() / "wayland-8").string();
  struct Case {
    std::vector<std::pair<const char*, std::string>> environment;
    bool headless;
  };
  const std::vector<Case> cases{
      {{}, true},
      {{{"DISPLAY", ":4711"}}, false},
      {{{"DISPLAY", "unix:4711.0"}}, false},
      {{{"DISPLAY", ":4712"}}, true},
      {{{"DISPLAY", "no display"}}, true},
      {{{"DISPLAY", ""}}, true},
      // A compositor alone: the backend runs on X11 only, whose loss it watches (XWayland).
      {{{"WAYLAND_DISPLAY", wayland_socket}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", dir.path().string()}}, true},
      {{{"WAYLAND_DISPLAY", no_wayland}}, true},
      {{{"WAYLAND_DISPLAY", wayland_socket}, {"DISPLAY", ":4711"}}, false},
      {{{"WAYLAND_DISPLAY", wayland_socket}, {"QT_QPA_PLATFORM", "wayland"}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}, {"VX_HEADLESS", "1"}}, true},
      {{{"DISPLAY", ":4711"}, {"VX_HEADLESS", "1"}}, true},
  };
  // Copied into a string because a later setenv or unsetenv may invalidate the pointer getenv
  // returned.
  const char* const runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_runtime_dir = runtime_dir != nullptr ? runtime_dir : "";
  // The installed backend is what uses a server at all. The previous backend is kept and restored
  // after the cases.
  DisplayBackend* const previous = install_display_backend(&qt::backend());
  for (const Case& c : cases) {
    clear_display_variables();
    // The relative Wayland case sets XDG_RUNTIME_DIR itself, so every other case runs without it.
    unsetenv("XDG_RUNTIME_DIR");
    for (const auto& [name, value] : c.environment) setenv(name, value.c_str(), 1);
    // Makes headless() be worked out again from the environment just set.
    reset_application();
    // On failure, reports the first variable's value, or "nothing set" for the empty case.
    EXPECT_EQ(headless(), c.headless) << (c.environment.empty() ? "nothing set" : c.environment[0].second);
  }
  install_display_backend(previous);
  clear_display_variables();
  if (runtime_dir != nullptr) setenv("XDG_RUNTIME_DIR", saved_runtime_dir.c_str(), 1);
  // Resets once more so later tests see the restored environment and backend.
  reset_application();
}

// With no backend installed, neither an answering X socket nor the offscreen platform gives a
// display.
TEST(DisplaySelection, WithoutAnInstalledBackendEveryRunIsHeadless) {
  const ListeningSocket x11("@/tmp/.X11-unix/X4713");
  ASSERT_TRUE(x11.listening());
  const std::vector<std::pair<const char*, const char*>> displays{{"DISPLAY", ":4713"},
                                                                   {"QT_QPA_PLATFORM", "offscreen"}};
  DisplayBackend* const previous = install_display_backend(nullptr);
  for (const auto& [name, value] : displays) {
    clear_display_variables();
    setenv(name, value, 1);
    reset_application();
    EXPECT_TRUE(headless()) << name;
    EXPECT_EQ(display(), nullptr) << name;
  }
  install_display_backend(previous);
  clear_display_variables();
  reset_application();
}

// A server on another host that never accepts (its queue is full): the look for it asks the
// installed stop between the slices of its wait, and a request to end gives it up as no server.
TEST(DisplaySelection, ARequestToEndGivesUpTheWaitForARemoteServer) {
  // Binding with the address's port left at zero lets the system choose a free loopback port,
  // which getsockname then reads back.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), size), 0);
  // A backlog of 0, so once the single connection below is queued, later connects are left
  // waiting.
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  // The queue's one place, taken and never accepted.
  const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(queued, reinterpret_cast<const sockaddr*>(&address), size), 0);
  const int port = ntohs(address.sin_port);
  ASSERT_GE(port, 6000);
  clear_display_variables();
  setenv("DISPLAY", ("127.0.0.1:" + std::to_string(port - 6000)).c_str(), 1);
  // static so the captureless lambda can reach it. On the third call the stop says yes, which ends
  // the wait.
  static int asked = 0;
  install_connect_wait_stop([] { return ++asked == 3; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(answering_display_server());
  // The wait must end because of the stop, well before any connect timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(asked, 3) << "the server answered: nothing was waited for";
  install_connect_wait_stop(nullptr);
  clear_display_variables();
  ::close(queued);
  ::close(listener);
}

// The threadsafe style runs the block in a freshly started child process. There no display
// variables are set, yet the Qt backend is installed. The child exits 0 only if text was still
// measured with a nonzero width and neither display() nor started_display() exists.
TEST(DisplaySelectionDeathTest, HeadlessRunNeverStartsTheBackend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        clear_display_variables();
        install_display_backend(&qt::backend());
        reset_window_system();
        Form form;
        Label label(&form, "Ready");
        form.show();
        process_messages();
        const bool measured = text_extent(Font{}, "Ready").width > 0;
        std::exit(measured && display() == nullptr && started_display() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The backend on Qt's offscreen platform: real pixels, no display server.
class DisplayTest : private test::OffscreenDisplay, public testing_support::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    // Switches off headless mode so the offscreen display is used. The assertion stops a test that
    // would otherwise read pixels from nothing.
    set_headless(false);
    ASSERT_NE(display(), nullptr);
  }

  // A white form, shown and painted.
  void show(Form& form, int width, int height) {
    // Every shown form sits at screen position (40, 30). The wheel test's screen point depends on
    // this.
    form.set_bounds(40, 30, width, height);
    form.set_color(color::white);
    form.show();
    process_messages();
  }

  // Fuchsia stands for a pixel that could not be read; no expectation uses that color.
  static Color pixel(Window& window, Point point) { return pixel_on_display(window, point).value_or(color::fuchsia); }
};

TEST_F(DisplayTest, CanvasOperationsBecomePixels) {
  Form form;
  show(form, 200, 100);
  Canvas canvas = form.canvas();
  canvas.brush.color = color::red;
  // Rects are left, top, right, bottom, so this fill covers x and y from 10 to 29. That is why
  // (35, 15) is still white.
  canvas.fill_rect({10, 10, 30, 30});
  canvas.pen.color = color::blue;
  canvas.move_to(40, 20);
  canvas.line_to(80, 20);
  canvas.background_color = color::yellow;
  // The clip rect ends at x = 120. The opaque option paints it yellow behind the text, and the ten
  // W's running past it leave (125, 15) white.
  canvas.ext_text_out(100, 10, text_option::opaque | text_option::clipped, {100, 10, 120, 30}, "WWWWWWWWWW");
  Bitmap bitmap(10, 10);
  bitmap.brush.color = color::green;
  bitmap.fill_rect({0, 0, 10, 10});
  canvas.copy_from({10, 50, 20, 60}, bitmap, {0, 0});
  const Picture picture{2, 2, std::vector<std::uint8_t>(12, 0x00)};
  // The 2×2 picture is built from zero bytes and stretched over a 10×10 rect; the table expects
  // black.
  canvas.draw_picture({40, 50, 50, 60}, picture);
  // The caret inverts what is below it, so white becomes black at (61, 55).
  canvas.draw_caret({60, 50, 62, 60});
  canvas.draw_focus_rect({70, 50, 90, 60});
  // The focus rectangle inverts too, so drawing it a second time restores the white, which the
  // last table row checks.
  canvas.draw_focus_rect({70, 50, 90, 60});

  struct Expected {
    Point at;
    Color color;
    const char* what;
  };
  const Expected table[] = {
      {{15, 15}, color::red, "fill"},         {{35, 15}, color::white, "beside the fill"},
      {{60, 20}, color::blue, "line"},        {{118, 28}, color::yellow, "opaque text background"},
      {{125, 15}, color::white, "clipped"},   {{15, 55}, color::green, "copied bitmap"},
      {{45, 55}, color::black, "picture"},    {{61, 55}, color::black, "caret inverts"},
      {{70, 50}, color::white, "focus rectangle drawn twice is gone"},
  };
  // Each pixel is read in the form's client coordinates, and a failure names its row.
  for (const Expected& expected : table) EXPECT_EQ(pixel(form, expected.at), expected.color) << expected.what;
}

TEST_F(DisplayTest, ParentPaintingLeavesItsChildrenAlone) {
  Form form;
  Panel panel(&form);
  panel.set_bounds(20, 20, 40, 40);
  panel.set_color(color::green);
  show(form, 100, 100);
  // pixel(form, {40, 40}) and pixel(panel, {20, 20}) are the same spot, since the panel starts at
  // (20, 20).
  ASSERT_EQ(pixel(form, {40, 40}), color::green);
  // Repainting the form alone must not paint over the green child.
  form.invalidate();
  process_messages();
  EXPECT_EQ(pixel(form, {40, 40}), color::green);
  EXPECT_EQ(pixel(panel, {20, 20}), color::green) << "client coordinates of the child";
}

// A transparent label drawn again (a link the pointer left, say) shows the panel beneath it, not
// its own earlier text: text drawn over itself grows darker at every edge.
TEST_F(DisplayTest, ATransparentLabelDrawnAgainLooksTheSame) {
  Form form;
  Panel panel(&form);
  panel.set_bounds(10, 10, 200, 40);
  panel.set_color(color::button_face);
  Label link(&panel, "www.example.link");
  link.set_bounds(8, 8, 150, 20);
  link.set_font(Font{.underline = true, .color = color::blue});
  link.set_transparent(true);
  show(form, 240, 80);
  // Collects every pixel of the label, in its own client coordinates, row by row.
  const auto pixels = [&] {
    std::vector<Color> all;
    for (int y = 0; y < link.height(); ++y) {
      for (int x = 0; x < link.width(); ++x) all.push_back(pixel(link, {x, y}));
    }
    return all;
  };
  const std::vector<Color> first = pixels();
  // Without this check, a label that drew nothing would pass the comparison below trivially.
  ASSERT_NE(std::count(first.begin(), first.end(), color::button_face), static_cast<std::ptrdiff_t>(first.size()))
      << "the text is drawn";
  for (int again = 0; again < 3; ++again) {
    // Switching the flag off and on again makes the label draw again over the panel. Three rounds
    // would show text piling up over itself.
    link.set_transparent(false);
    link.set_transparent(true);
    process_messages();
  }
  EXPECT_EQ(pixels(), first);
}

TEST_F(DisplayTest, TextIsAsWideAsTheBackendMeasuresIt) {
  Form form;
  show(form, 400, 60);
  // Two fonts with different faces, sizes and weights, so the measurement is checked more than
  // once.
  for (const Font& font : {Font{.name = "MS Sans Serif", .height = 11}, Font{.name = "Courier New", .height = 15, .bold = true}}) {
    Canvas canvas = form.canvas();
    canvas.brush.color = color::white;
    // Each font starts on a white client area, so the previous font's ink does not count.
    canvas.fill_rect(form.client_rect());
    canvas.font = font;
    canvas.font.color = color::black;
    canvas.background_mode = BackgroundMode::transparent;
    // Underscores fill their whole cell, so the ink spans the advance.
    const std::string text = "_Zorvan flash 0x1F80_";
    canvas.text_out(10, 10, text);
    int first = -1;
    int last = -1;
    // Columns are scanned left to right, and each column stops at its first non-white pixel. first
    // ends up as the leftmost inked column and last as the rightmost.
    for (int x = 0; x < form.client_rect().width(); ++x) {
      for (int y = 0; y < form.client_rect().height(); ++y) {
        if (pixel(form, {x, y}) == color::white) continue;
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
    const Size measured = canvas.text_extent(text);
    // A measured width equal to that of the empty string would mean nothing was measured.
    EXPECT_NE(measured, ws::text_extent(font, "")) << font.name;
    // Text drawn at x = 10 should start inking there, give or take one pixel.
    EXPECT_NEAR(first, 10, 1) << font.name;
    // The bold underscore of Liberation Mono reaches a pixel past its cell on either side.
    EXPECT_NEAR(last + 1 - first, measured.width, 2) << font.name;
  }
}

TEST_F(DisplayTest, ScreenshotShowsAFormWithItsControls) {
  Form form;
  form.set_caption("Zorvan settings");
  Label label(&form, "Target voltage:");
  label.set_bounds(12, 14, 100, 16);
  TypingField edit(&form);
  edit.set_bounds(120, 10, 120, 22);
  edit.set_text("3.3 V");
  Button ok(&form, "OK");
  ok.set_bounds(84, 48, 75, 25);
  Button cancel(&form, "Cancel");
  cancel.set_bounds(165, 48, 75, 25);
  form.set_bounds(40, 30, 256, 84);
  form.show();
  // save_screenshot returns an empty path on failure, so the assertion also guards the file_size
  // call.
  const std::string path = test::save_screenshot(form, "display_test_form");
  ASSERT_FALSE(path.empty());
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_FALSE(test::save_screenshot(ok, "display_test_button").empty()) << "a child alone";
}

TEST_F(DisplayTest, TheCaretBlinksAndStartsOnWhenItMoves) {
  Form form;
  show(form, 100, 60);
  // The caret is 2 wide and 12 high. Placed at (10, 10), it covers (10, 15).
  create_caret(form, 2, 12);
  set_caret_position(10, 10);
  show_caret(form);
  process_messages();
  const Point inside{10, 15};
  EXPECT_EQ(pixel(form, inside), color::black) << "the white below, inverted";
  // Each blink toggles the caret, so this first blink turns it off and the white shows again.
  from_display::caret_blinked();
  process_messages();
  EXPECT_EQ(pixel(form, inside), color::white);
  // Moving the caret turns it on at once in its new place and restores what lay under the old one.
  set_caret_position(30, 10);
  process_messages();
  EXPECT_EQ(pixel(form, {30, 15}), color::black);
  EXPECT_EQ(pixel(form, inside), color::white);
  from_display::caret_blinked();
  // Two blinks turn it off and back on, so it ends up visible.
  from_display::caret_blinked();
  process_messages();
  EXPECT_EQ(pixel(form, {30, 15}), color::black);
  destroy_caret();
}

// A window that keeps the keys and characters it is given.
class KeyLog : public testing_support::LoggingWindow {
 public:
  explicit KeyLog(Window* parent) : LoggingWindow(parent) {}
  // Returns every logged message whose id lies between key_down and sys_character, with its
  // wparam.
  std::vector<std::pair<MessageId, WParam>> keys() const {
    std::vector<std::pair<MessageId, WParam>> result;
    for (const Message& m : log) {
      if (m.id >= msg::key_down && m.id <= msg::sys_character) result.emplace_back(m.id, m.wparam);
    }
    return result;
  }
};

TEST_F(DisplayTest, KeysOfTheDisplayArriveAsTheWindowSystemsKeys) {
  Form form;
  KeyLog target(&form);
  show(form, 120, 60);
  target.set_focus();
  using Keys = std::vector<std::pair<MessageId, WParam>>;
  struct Case {
    const char* key;
    const char* text;
    Keys expected;
  };
  // Each case gives the key name and the text the display reports for it. Ctrl+1 and Del type
  // nothing. Text outside Windows-1252, such as U+4E2D, gives a key down and up but no character.
  // The euro sign arrives as byte 0x80 and é as 0xE9.
  const Case cases[] = {
      {"A", "a", {{msg::key_down, 'A'}, {msg::character, 'a'}, {msg::key_up, 'A'}}},
      {"Shift+A", "A", {{msg::key_down, 'A'}, {msg::character, 'A'}, {msg::key_up, 'A'}}},
      {"Esc", "\x1b", {{msg::key_down, vk::escape}, {msg::character, 27}, {msg::key_up, vk::escape}}},
      {"Return", "\r", {{msg::key_down, vk::enter}, {msg::character, '\r'}, {msg::key_up, vk::enter}}},
      {"F5", "", {{msg::key_down, vk::f1 + 4}, {msg::key_up, vk::f1 + 4}}},
      {"Home", "", {{msg::key_down, vk::home}, {msg::key_up, vk::home}}},
      {"Menu", "", {{msg::key_down, vk::apps}, {msg::key_up, vk::apps}}},
      {";", ";", {{msg::key_down, vk::oem_semicolon}, {msg::character, ';'}, {msg::key_up, vk::oem_semicolon}}},
      {"Num+5", "5", {{msg::key_down, vk::numpad0 + 5}, {msg::character, '5'}, {msg::key_up, vk::numpad0 + 5}}},
      {"Alt+F", "f", {{msg::sys_key_down, 'F'}, {msg::sys_character, 'f'}, {msg::sys_key_up, 'F'}}},
      {"Ctrl+C", "\x03", {{msg::key_down, 'C'}, {msg::character, 3}, {msg::key_up, 'C'}}},
      // With Ctrl only control characters are typed, and Alt makes no system key.
      {"Ctrl+1", "1", {{msg::key_down, '1'}, {msg::key_up, '1'}}},
      {"Ctrl+Alt+X", "\x18", {{msg::key_down, 'X'}, {msg::character, 0x18}, {msg::key_up, 'X'}}},
      // The desktop hands Delete over with the DEL character, which is no typing.
      {"Del", "\x7f", {{msg::key_down, vk::del}, {msg::key_up, vk::del}}},
      // Characters are the window system's Windows-1252 bytes; one it lacks is not typed.
      {"E", "\u20ac", {{msg::key_down, 'E'}, {msg::character, 0x80}, {msg::key_up, 'E'}}},
      {"E", "\u00e9", {{msg::key_down, 'E'}, {msg::character, 0xE9}, {msg::key_up, 'E'}}},
      {"E", "\u4e2d", {{msg::key_down, 'E'}, {msg::key_up, 'E'}}},
  };
  // The log is cleared for each case so that only that key's messages are compared.
  for (const Case& c : cases) {
    target.log.clear();
    ASSERT_TRUE(test::press_key_on_display(form, c.key, c.text));
    process_messages();
    EXPECT_EQ(target.keys(), c.expected) << c.key;
  }

  // The wheel goes to the window under the pointer, with the screen point.
  target.set_bounds(0, 0, 120, 60);
  target.log.clear();
  ASSERT_TRUE(test::wheel_on_display(form, {30, 20}, -120));
  process_messages();
  ASSERT_EQ(target.ids(), std::vector<MessageId>{msg::mouse_wheel});
  // The wheel delta is in the high 16 bits of wparam, read as signed. The point is on the screen:
  // the form's (40, 30) plus (30, 20) gives (70, 50).
  EXPECT_EQ(static_cast<std::int16_t>(target.log.front().wparam >> 16), -120);
  EXPECT_EQ(point_from_lparam(target.log.front().lparam), (Point{40 + 30, 30 + 20}));
}

// A form inside the main form holds the focus: keys typed into the main form's window reach it
// and leave the focus there; when the window manager activates the main form again after another
// form had the focus, the focus goes back where it was.
TEST_F(DisplayTest, KeysAndActivationLeaveTheFocusWhereItIs) {
  Form main;
  Button button(&main);
  button.set_bounds(4, 4, 60, 20);
  Form inner(&main);
  inner.set_bounds(0, 30, 200, 60);
  KeyLog list(&inner);
  list.set_bounds(0, 0, 100, 40);
  show(main, 220, 100);
  inner.show();
  list.set_focus();
  // Space, Return and PgDown could each move the focus or press the button; the list must keep the
  // focus through all of them.
  for (const char* key : {"Space", "Return", "PgDown", "A"}) {
    ASSERT_TRUE(test::press_key_on_display(main, key));
    process_messages();
    EXPECT_TRUE(list.focused()) << key;
    // The inner form holding the focused list counts as the active form.
    EXPECT_EQ(active_form(), &inner) << key;
  }
  Form other;
  show(other, 100, 60);
  EXPECT_EQ(active_form(), &other);
  other.hide();
  // The main form is activated as the window manager would do it. The focus must return to the
  // list that last had it, not go to the button.
  from_display::activated(main.handle());
  process_messages();
  EXPECT_TRUE(list.focused()) << "the focus came back to the list, not the button";
}

TEST_F(DisplayTest, ClicksOfTheDisplayReachTheWindowUnderThePointer) {
  Form form;
  Panel panel(&form);
  panel.set_bounds(10, 10, 100, 60);
  Button button(&panel, "Go");
  button.set_bounds(20, 20, 60, 24);
  int clicks = 0;
  button.on_click = [&clicks](Window&) { ++clicks; };
  int double_clicks = 0;
  panel.on_double_click = [&double_clicks](Window&) { ++double_clicks; };
  show(form, 200, 120);
  // (30, 12) falls inside the 60×24 button. The click both runs on_click and focuses the button.
  ASSERT_TRUE(test::click_on_display(button, {30, 12}));
  process_messages();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button.focused());
  // The button starts at (20, 20) in the panel, so (5, 5) and (90, 50) both miss it and reach the
  // panel.
  ASSERT_TRUE(test::click_on_display(panel, {5, 5}));
  ASSERT_TRUE(test::double_click_on_display(panel, {90, 50}));
  process_messages();
  EXPECT_EQ(clicks, 1) << "beside the button";
  EXPECT_EQ(double_clicks, 1);
}

TEST_F(DisplayTest, TheWindowManagerClosesAndMinimisesThroughTheForm) {
  Form form;
  bool allow = false;
  // While allow is false, every close the window manager asks for is refused.
  form.on_close = [&allow](Form&, CloseAction& action) {
    if (!allow) action = CloseAction::none;
  };
  show(form, 100, 60);
  ASSERT_TRUE(test::close_on_display(form));
  process_messages();
  EXPECT_TRUE(form.visible()) << "the form said no";
  allow = true;
  ASSERT_TRUE(test::close_on_display(form));
  process_messages();
  EXPECT_FALSE(form.visible());

  Form other;
  show(other, 100, 60);
  // A minimise from the window manager must show up in the form's state. A state set on the form
  // must reach the display in turn.
  ASSERT_TRUE(test::set_state_on_display(other, WindowState::minimized));
  process_messages();
  EXPECT_EQ(other.window_state(), WindowState::minimized);
  other.set_window_state(WindowState::normal);
  EXPECT_EQ(test::state_on_display(other), WindowState::normal);
}

// A form inside another, minimised, is its caption bar with its restore and maximise buttons at
// the bottom left, even with controls aligned to its edges (which its empty client area pushes
// out over the bar); its restore button brings it back.
TEST_F(DisplayTest, AMinimisedFormInsideAnotherShowsItsCaptionAndRestoresByItsButton) {
  Form form;
  Form inner(&form);
  // child_frame gives the inner form a caption and buttons of its own.
  inner.child_frame = true;
  inner.set_caption("Inner");
  inner.set_bounds(10, 10, 200, 120);
  Panel bottom(&inner);
  bottom.set_bounds(0, 0, 200, 40);
  bottom.set_align(Align::bottom);
  bottom.set_color(color::green);
  show(form, 300, 200);
  inner.show();
  inner.set_window_state(WindowState::minimized);
  process_messages();
  test::save_screenshot(form, "minimised-inner-form");
  const Rect placed = inner.bounds();
  // The minimised form sits at the bottom edge, y = 200, of the 200-high form.
  ASSERT_EQ(placed.bottom, 200);
  // The bar's top row, clear of the title; the restore button's face beside its top edge.
  EXPECT_EQ(pixel(form, {placed.left + 100, placed.top + 5}), color::navy);
  EXPECT_EQ(pixel(form, {placed.left + 60, placed.top + 5}), color::navy);
  EXPECT_EQ(pixel(form, {placed.left + 128, placed.top + 8}), color::silver) << "restore";
  EXPECT_EQ(pixel(form, {placed.left + 146, placed.top + 8}), color::silver) << "maximise";
  // The green panel is aligned to the bottom, so it would cover the bar's frame if it were laid
  // out over it.
  EXPECT_NE(pixel(form, {placed.left + 100, placed.bottom - 2}), color::green) << "no control over the frame";

  // Client coordinates of the restore button's middle: the caption lies above the client area.
  ASSERT_TRUE(test::click_on_display(inner, {124, -9}));
  process_messages();
  EXPECT_EQ(inner.window_state(), WindowState::normal);
  // Restored to its earlier 200×120 bounds at (10, 10).
  EXPECT_EQ(inner.bounds(), (Rect{10, 10, 210, 130}));
  EXPECT_EQ(pixel(inner, {10, inner.client_rect().bottom - 10}), color::green);
}

// With a display the user answers a modal form; nobody answers for them.
TEST_F(DisplayTest, AModalFormWaitsForTheUser) {
  Form form;
  Button ok(&form, "OK");
  ok.modal_result = platform::result_ok;
  ok.set_bounds(10, 10, 75, 25);
  form.set_bounds(40, 30, 120, 60);
  Timer user(10);
  int ticks = 0;
  // The timer plays the user. The modal loop keeps waiting while the timer fires, and returns only
  // when the third tick clicks OK.
  user.on_timer = [&](Timer& timer) {
    // A few idle waits pass before the user clicks.
    if (++ticks < 3) return;
    timer.set_enabled(false);
    test::click_on_display(ok, {5, 5});
  };
  EXPECT_EQ(form.show_modal(), platform::result_ok);
  // Exactly three ticks: the form stays open until the click, and the timer is disabled as it
  // clicks.
  EXPECT_EQ(ticks, 3);
}

// A command asks for its messages far more often than a user can see: each busy pass takes what
// the user did, and what changed is painted a frame at a time, or by the loop's next pass.
TEST_F(DisplayTest, ABusyPassTakesInputAtOnceAndPaintsAFrameAtATime) {
  Form form;
  KeyLog target(&form);
  Panel panel(&form);
  panel.set_bounds(60, 0, 40, 40);
  show(form, 120, 60);
  target.set_focus();
  for (const Color next : {color::red, color::blue}) {
    target.log.clear();
    ASSERT_TRUE(test::press_key_on_display(form, "Esc", "\x1b"));
    // Keys are delivered within a single busy pass, with no frame delay.
    process_messages_while_busy();
    EXPECT_EQ(target.keys().size(), 3u) << "key down, character and key up";
    panel.set_color(next);
    // Bounded: a frame is 40 ms.
    for (int pass = 0; pass < 400 && pixel(panel, {20, 20}) != next; ++pass) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      process_messages_while_busy();
    }
    EXPECT_EQ(pixel(panel, {20, 20}), next);
  }
  panel.set_color(color::green);
  process_messages();
  // A plain process_messages paints at once, with no frame to wait for.
  EXPECT_EQ(pixel(panel, {20, 20}), color::green) << "the loop's own pass paints at once";
}

TEST_F(DisplayTest, TheIdleLoopWakesForAWatchedDescriptor) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  Form form;
  show(form, 50, 50);
  // The read end is watched. When it becomes readable, the callback ends the loop.
  watch_descriptor(ends[0], [] { TestLoopEnd::end(); });
  // Writes only after run() has gone idle, so it is the descriptor that wakes the loop.
  std::thread writer([&ends] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    [[maybe_unused]] const ssize_t written = write(ends[1], "x", 1);
  });
  run();
  // Joined before the pipe is closed, so the writer never writes to a closed descriptor.
  writer.join();
  EXPECT_TRUE(terminated());
  // The watch is removed before its descriptor is closed.
  unwatch_descriptor(ends[0]);
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace vx::ws
