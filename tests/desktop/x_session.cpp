/*
 * Runs a private X desktop for tests by forking external tools and reading what they print. The
 * XSession constructor checks that every required tool is on PATH, then starts Xvfb and learns its
 * display number through a pipe, and exports DISPLAY. It sends one XTest key, then starts openbox
 * and blocks until the manager announces itself. The destructor and end_server stop both
 * processes, first with TERM and then with KILL. Queries and input go through run_tool, which
 * wraps each command in timeout, gathers its stdout through a pipe, and leaves the text to parsers
 * for window ids, xwininfo fields and xprop values. Pixels come over a direct xcb connection and
 * are saved as PPM, converted to PNG and renamed into place.
 */
#include "desktop/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/clock.h"

namespace vx::test::desktop {
namespace {

// The pointers point into the strings' own buffers, so `arguments` must outlive the returned
// vector; the final nullptr ends the list, as execvp requires.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A program started with stdout into `out_fd` (or a log file) and stdin from /dev/null.
pid_t start(const std::vector<std::string>& arguments, int out_fd, const std::string& log, int keep_fd = -1) {
  const pid_t pid = fork();
  // In the child, stdout goes to out_fd when one is given and to the log otherwise. stderr goes to
  // the log only when there is one; without a log it stays inherited.
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    const int log_fd = log.empty() ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null_in, STDIN_FILENO);
    dup2(out_fd >= 0 ? out_fd : log_fd, STDOUT_FILENO);
    if (log_fd >= 0) dup2(log_fd, STDERR_FILENO);
    // Descriptors 3 to 255 are closed, except keep_fd, so that the child holds no copy of the
    // parent's pipe ends; a stray write end would keep the parent's read from ever seeing end of
    // file.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    std::vector<char*> argv = argv_of(arguments);
    execvp(argv[0], argv.data());
    // This is reached only when exec fails; 127 is the status shells use for a command they cannot
    // run.
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("cannot start " + arguments.front());
  return pid;
}

// The wait is retried when a signal interrupts it. A child ended by a signal, rather than by
// exiting, gives -1.
int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// TERM, and KILL for a process that has not ended a few seconds later.
void stop(pid_t& pid) {
  // stop sets pid to -1 at its end, so a second call (end_server, then the destructor) returns
  // here at once.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // The loop polls every 10 ms. At 5000 ms it sends SIGKILL once, then keeps polling until the
  // child is reaped.
  for (int waited_ms = 0;; waited_ms += 10) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    // The loop ends when the child is reaped or waitpid fails for any reason other than EINTR.
    if (ended != 0 && !(ended < 0 && errno == EINTR)) break;
    if (waited_ms == 5000) kill(pid, SIGKILL);
    platform::clock().sleep_microseconds(10'000);
  }
  pid = -1;
}

// Joins the arguments with single spaces, for error messages only.
std::string command_of(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) command += (command.empty() ? "" : " ") + argument;
  return command;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// Every "0x..." window id in xprop's answer.
std::vector<XWindow> window_ids(const std::string& text) {
  std::vector<XWindow> ids;
  static const std::regex hex("0x[0-9a-fA-F]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it) {
    // Each match is parsed as hexadecimal, e.g. "0x1a00003" gives 27262979.
    ids.push_back(std::stoul(it->str(), nullptr, 16));
  }
  return ids;
}

// Only the first occurrence of `label` counts. stoi skips the spaces after the label and stops at
// the first non-digit, so "Width: 640\n" gives 640.
int field(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) throw std::runtime_error("xwininfo gave no " + label + ": " + text);
  return std::stoi(text.substr(at + label.size()));
}

// The constructor checks all of these before it starts any process.
const char* const required_tools[] = {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "convert", "timeout"};

}  // namespace

bool tool_installed(const std::string& name) {
  const char* path = std::getenv("PATH");
  // When PATH is unset, /usr/bin and /bin are searched instead.
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Far more than any of the tools takes, and well short of a test's time limit.
constexpr int tool_limit_seconds = 30;

std::optional<ToolResult> run_tool_within(const std::vector<std::string>& arguments, int seconds) {
  // A tool that ignores timeout's TERM is killed, and timeout with it.
  std::vector<std::string> bounded{"timeout", "--kill-after=5", std::to_string(seconds)};
  // The tool's own arguments follow timeout's, so exit code 124 below means the time limit ran
  // out.
  bounded.insert(bounded.end(), arguments.begin(), arguments.end());
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = start(bounded, fds[1], "");
  // The parent drops its write end, so the read loop sees end of file once the child, and anything
  // it started, closes stdout.
  close(fds[1]);
  ToolResult result;
  char buffer[4096];
  // All output is read before waiting for the child, so a tool that prints more than a pipe holds
  // cannot block against the wait. Reads interrupted by a signal are retried; any other read error
  // stops reading.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  result.exit_code = wait_exit(pid);
  constexpr int timed_out = 124;
  // Only a timeout or an end by a signal gives nullopt. Any other exit code, a failing one
  // included, goes back to the caller to judge.
  if (result.exit_code == timed_out || result.exit_code < 0) return std::nullopt;
  return result;
}

ToolResult run_tool(const std::vector<std::string>& arguments) {
  std::optional<ToolResult> result = run_tool_within(arguments, tool_limit_seconds);
  if (!result) {
    throw std::runtime_error("\"" + command_of(arguments) + "\" still ran after " + std::to_string(tool_limit_seconds) +
                             " s");
  }
  return std::move(*result);
}

// An empty name pattern matches every name. xdotool prints one id per line, so counting newlines
// counts windows; on timeout the count is 0.
std::size_t shown_windows_of(pid_t pid) {
  const std::optional<ToolResult> found =
      run_tool_within({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", ""}, 10);
  return found ? static_cast<std::size_t>(std::count(found->output.begin(), found->output.end(), '\n')) : 0;
}

unsigned ScreenImage::pixel(int x, int y) const {
  // Pixels are 3 bytes each, row after row: with width 1024, (x=2, y=1) starts at byte (1024 + 2)
  // * 3 = 3078.
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return static_cast<unsigned>(rgb[at]) << 16 | static_cast<unsigned>(rgb[at + 1]) << 8 | rgb[at + 2];
}

XSession::XSession(ScreenSize screen) : screen_(screen) {
  std::string missing;
  for (const char* tool : required_tools) {
    if (!tool_installed(tool)) missing += std::string(" ") + tool;
  }
  if (!missing.empty()) throw std::runtime_error("desktop tools missing (scripts/install-deps.sh installs them):" + missing);
  start_server();
  // DISPLAY is set only after the server has named its display, and before any tool runs, since
  // every tool finds the server through it.
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("VX_HEADLESS");
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  move_keyboard_to_xtest();
  start_window_manager();
  wait_for_window_manager();
}

// The window manager stops before the server it is a client of.
XSession::~XSession() {
  stop(window_manager_);
  stop(server_);
  unsetenv("DISPLAY");
}

void XSession::kill_client(XWindow window) const {
  run_tool({"xdotool", "windowkill", std::to_string(window)});
  // The wait uses wait_until's default of 10 s for the window to leave the manager's stacking
  // list.
  const bool let_go = wait_until([&] {
    const std::vector<XWindow> managed = stacking();
    return std::find(managed.begin(), managed.end(), window) == managed.end();
  });
  if (!let_go) throw std::runtime_error("the killed window stayed managed");
}

void XSession::end_server() {
  stop(window_manager_);
  stop(server_);
}

void XSession::start_server() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // With -displayfd, Xvfb picks a free display and writes its number and a newline to fds[1].
  // Passing that descriptor as keep_fd keeps it open through the child's close loop.
  server_ = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(screen_width()) + "x" + std::to_string(screen_height()) + "x24", "-nolisten", "tcp",
                   "-noreset"},
                  -1, dir_.file("xvfb.log"), fds[1]);
  // The parent closes its own copy, so a server that dies gives end of file rather than a read
  // that never returns.
  close(fds[1]);
  std::string number;
  pollfd told{fds[0], POLLIN, 0};
  char c;
  while (poll(&told, 1, tool_limit_seconds * 1000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start: " + read_file(dir_.file("xvfb.log")));
  display_ = ":" + number;
}

// The first key XTest sends moves the core keyboard onto XTest's own device, which the server
// announces as a new keymap. The window manager then grabs its keys again, and a chord sent
// meanwhile (Alt+F4) reaches the focused program instead of the manager. So that move is made
// before the manager runs; -noreset keeps it when the key's client leaves as the last one.
void XSession::move_keyboard_to_xtest() const {
  if (run_tool({"xdotool", "key", "shift"}).exit_code != 0) throw std::runtime_error("xdotool could not press a key");
}

void XSession::start_window_manager() {
  // With out_fd -1, openbox's stdout and stderr both go to openbox.log.
  window_manager_ = start({"openbox", "--sm-disable"}, -1, dir_.file("openbox.log"));
}

// The manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window; xprop -spy
// prints the root's properties, then each one that changes.
void XSession::wait_for_window_manager() const {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // timeout ends xprop after 30 s, so the read below reaches end of file even if the property
  // never appears.
  pid_t spy = start({"timeout", "30", "xprop", "-spy", "-root"}, fds[1], "");
  close(fds[1]);
  std::string line;
  bool announced = false;
  char c;
  while (!announced && read(fds[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    // Each complete line is tested, and reading stops at the first line that starts with the
    // property's name.
    announced = line.starts_with("_NET_SUPPORTING_WM_CHECK(WINDOW)");
    line.clear();
  }
  close(fds[0]);
  // xprop -spy keeps running after the match, so it is stopped here.
  stop(spy);
  if (!announced) throw std::runtime_error("the window manager did not start: " + read_file(dir_.file("openbox.log")));
}

XWindow XSession::wait_for_window(pid_t pid, const std::string& name_pattern, int seconds) const {
  const std::optional<ToolResult> found = run_tool_within(
      {"xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid", std::to_string(pid), "--name", name_pattern},
      seconds);
  // A timeout leaves no ids.
  const std::vector<std::string> ids = found ? words(found->output) : std::vector<std::string>{};
  if (ids.empty()) {
    // What the server had instead, for the failure's report.
    std::fprintf(stderr, "no window \"%s\" of process %d; the screen holds:\n%s\n", name_pattern.c_str(), pid,
                 run_tool({"xwininfo", "-root", "-tree"}).output.c_str());
  }
  // xdotool prints ids in decimal, so stoul's default base reads them. The first match is
  // returned, or 0 when there is none.
  return ids.empty() ? 0 : std::stoul(ids.front());
}

std::string XSession::window_name(XWindow window) const {
  std::string name = run_tool({"xdotool", "getwindowname", std::to_string(window)}).output;
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

WindowPlace XSession::place(XWindow window) const {
  const std::string info = run_tool({"xwininfo", "-id", std::to_string(window)}).output;
  WindowPlace place;
  place.client_x = field(info, "Absolute upper-left X:");
  place.client_y = field(info, "Absolute upper-left Y:");
  place.client_width = field(info, "Width:");
  place.client_height = field(info, "Height:");
  // _NET_FRAME_EXTENTS reads left, right, top, bottom. When it is absent, the extents stay 0 and
  // the frame equals the client. E.g. "1, 1, 22, 4" with the client at (101, 122) puts the frame
  // at (100, 100).
  const std::string extents = property(window, "_NET_FRAME_EXTENTS");
  if (!extents.empty()) {
    std::istringstream in(extents);
    char comma;
    in >> place.frame_left >> comma >> place.frame_right >> comma >> place.frame_top >> comma >> place.frame_bottom;
  }
  return place;
}

std::string XSession::property(XWindow window, const std::string& name) const {
  const std::string text = run_tool({"xprop", "-id", std::to_string(window), name}).output;
  // " = " is searched for across the whole text first, and ": " only when no " = " is found.
  for (const char* separator : {" = ", ": "}) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) continue;
    std::string value = text.substr(at + std::string(separator).size());
    while (!value.empty() && value.back() == '\n') value.pop_back();
    // xprop's answers for an unset property or an unknown name both become the empty string.
    return value.find("not found") != std::string::npos || value.find("no such atom") != std::string::npos ? "" : value;
  }
  return "";
}

XWindow XSession::transient_for(XWindow window) const {
  const std::vector<XWindow> ids =
      window_ids(run_tool({"xprop", "-id", std::to_string(window), "WM_TRANSIENT_FOR"}).output);
  return ids.empty() ? 0 : ids.front();
}

std::vector<XWindow> XSession::stacking() const {
  return window_ids(run_tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).output);
}

XWindow XSession::active_window() const {
  const std::vector<XWindow> ids = window_ids(run_tool({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).output);
  return ids.empty() ? 0 : ids.front();
}

// The condition is checked every 20 ms, and once more after time runs out, so a condition that
// turns true at the deadline still counts. With seconds 0 it is checked once.
bool XSession::wait_until(const std::function<bool()>& condition, int seconds) const {
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 20) {
    if (condition()) return true;
    platform::clock().sleep_microseconds(20'000);
  }
  return condition();
}

void XSession::wait_for_window_manager_to_catch_up() const {
  const auto desktops = [] {
    const std::vector<std::string> told = words(run_tool({"xdotool", "get_num_desktops"}).output);
    return told.empty() ? std::string() : told.front();
  };
  const std::string before = desktops();
  // stoi throws when xdotool printed nothing. The count goes up by one and then back to its old
  // value, and each change is awaited in turn.
  const std::string more = std::to_string(std::stoi(before) + 1);
  for (const std::string& count : {more, before}) {
    run_tool({"xdotool", "set_num_desktops", count});
    if (!wait_until([&] { return desktops() == count; })) throw std::runtime_error("the window manager stopped answering");
  }
}

void XSession::activate(XWindow window) const {
  run_tool({"xdotool", "windowactivate", "--sync", std::to_string(window)});
}

void XSession::key(const std::string& keys) const {
  std::vector<std::string> arguments{"xdotool", "key", "--delay", "60"};
  // Keys separated by whitespace become separate xdotool arguments, each pressed as one chord, 60
  // ms apart.
  for (const std::string& key : words(keys)) arguments.push_back(key);
  run_tool(arguments);
}

void XSession::type(const std::string& text) const { run_tool({"xdotool", "type", "--delay", "60", text}); }

namespace {

// A move that waits for the pointer to arrive waits in vain when it is there already: a pixel
// beside the point first, without waiting.
std::vector<std::string> pointer_to(int x, int y) {
  // E.g. (200, 50) moves to (201, 50), then to (200, 50) with --sync.
  return {"xdotool", "mousemove", std::to_string(x + 1), std::to_string(y),
          "mousemove", "--sync", std::to_string(x), std::to_string(y)};
}

}  // namespace

void XSession::click(int x, int y, int button) const {
  std::vector<std::string> arguments = pointer_to(x, y);
  // The move and the click run in one xdotool invocation, so the click comes only after the synced
  // move.
  arguments.insert(arguments.end(), {"click", std::to_string(button)});
  run_tool(arguments);
}

void XSession::drag(int from_x, int from_y, int to_x, int to_y) const {
  std::vector<std::string> arguments = pointer_to(from_x, from_y);
  // Button 1 is pressed at the start, the pointer moves to the end point with --sync, and the
  // button is released there.
  arguments.insert(arguments.end(), {"mousedown", "1", "mousemove", "--sync", std::to_string(to_x), std::to_string(to_y),
                                     "mouseup", "1"});
  run_tool(arguments);
}

bool XSession::maximise(XWindow window) const {
  const WindowPlace at = place(window);
  // The double click lands at the frame's horizontal middle, halfway down its top border. A frame
  // at (100, 80), 400 wide with a top of 22, is clicked at (300, 91).
  std::vector<std::string> arguments = pointer_to(at.frame_x() + at.frame_width() / 2, at.frame_y() + at.frame_top / 2);
  arguments.insert(arguments.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
  run_tool(arguments);
  // The window counts as maximised once its client is exactly as wide as the screen.
  return wait_until([&] { return place(window).client_width == screen_width(); });
}

void XSession::move(XWindow window, int x, int y) const {
  run_tool({"xdotool", "windowmove", std::to_string(window), std::to_string(x), std::to_string(y)});
}

// The screen's pixels, read through an X connection of the test's own: a grab costs a few
// milliseconds where ImageMagick took a process start, and waits for a settled screen grab often.
ScreenImage XSession::pixels() const {
  xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
  // The unique_ptr disconnects on every path, the throws below included.
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(connection, xcb_disconnect);
  if (xcb_connection_has_error(connection)) throw std::runtime_error("no X connection to " + display_ + " for a grab");
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  int bits_per_pixel = 0;
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format)) {
    // Finds how many bits the server stores per pixel at the root window's depth.
    if (format.data->depth == screen->root_depth) bits_per_pixel = format.data->bits_per_pixel;
  }
  // Only a depth of 24 stored in 32-bit pixels matches the 4-byte unpacking below.
  if (screen->root_depth != 24 || bits_per_pixel != 32) throw std::runtime_error("the grab takes a 24-bit screen in 32-bit pixels");
  const std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(
      xcb_get_image_reply(connection,
                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                        screen->height_in_pixels, ~0u),
                          nullptr),
      std::free);
  ScreenImage image;
  image.width = screen->width_in_pixels;
  image.height = screen->height_in_pixels;
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // A missing reply, or data shorter than 4 bytes for each pixel, throws.
  if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < count * 4) {
    throw std::runtime_error("the grab of " + display_ + " failed");
  }
  // Each pixel is blue, green, red and a pad byte, as the server's byte order is the machine's.
  const std::uint8_t* data = xcb_get_image_data(reply.get());
  image.rgb.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    // Blue, green, red on the wire are reordered into red, green, blue, and the pad byte is
    // dropped.
    image.rgb[i * 3] = data[i * 4 + 2];
    image.rgb[i * 3 + 1] = data[i * 4 + 1];
    image.rgb[i * 3 + 2] = data[i * 4];
  }
  return image;
}

// Saves the pixels as build/screenshots/desktop-<name>.png. The file is written under a name of
// this process's and renamed, so a desktop test running beside this one never sees it half done.
void XSession::save(const ScreenImage& image, const std::string& name) const {
  // VX_SCREENSHOTS is a directory that the build defines; it is created when it is missing.
  std::filesystem::create_directories(VX_SCREENSHOTS);
  const std::string path = std::string(VX_SCREENSHOTS) + "/desktop-" + name + ".png";
  const std::string own = path + "." + std::to_string(getpid());
  {
    std::ofstream ppm(own + ".ppm", std::ios::binary);
    ppm << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    ppm.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    // The check comes before the scope ends and the ofstream closes.
    if (!ppm) throw std::runtime_error("the screenshot's pixels were not written for " + path);
  }
  const ToolResult converted = run_tool({"convert", "ppm:" + own + ".ppm", "png:" + own});
  // The PPM file is removed whether or not the conversion succeeded.
  std::filesystem::remove(own + ".ppm");
  if (converted.exit_code != 0) throw std::runtime_error("the screenshot failed for " + path);
  // std::filesystem::rename replaces a file already at `path`.
  std::filesystem::rename(own, path);
}

ScreenImage XSession::screenshot(const std::string& name) const {
  // The same pixels are saved and returned, so what the test checks is exactly what was saved.
  ScreenImage image = pixels();
  save(image, name);
  return image;
}

}  // namespace vx::test::desktop
