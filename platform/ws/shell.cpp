#include "platform/ws/shell.h"

#include <functional>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/ws/application.h"
#include "platform/ws/display_backend.h"

namespace vx::ws {
namespace {

struct ShellState {
  unsigned beeps = 0;
  std::vector<std::string> help_requests;
  std::vector<std::string> urls;
  // Until the program gives its own, its name.
  std::string title = program_invocation_short_name;
  std::string help_file;
};

ShellState& shell() {
  static ShellState instance;
  return instance;
}

// Between two looks at the opener: the window stays responsive meanwhile.
constexpr std::uint64_t opener_look_us = 10'000;

// The address is an argument, never shell text. The window system's messages are handled while
// the opener runs; one still running when the program ends is left to run on.
int run_opener(const std::string& url) {
  int error = 0;
  std::optional<platform::Process> opener = platform::Process::start(url_opener, {url}, error);
  if (!opener) return error;
  for (;;) {
    process_messages();
    if (const std::optional<platform::ExitCode> code = opener->poll(error)) return static_cast<int>(*code);
    if (error != 0) return error;
    if (terminated()) {
      const int descriptor = opener->release();
      if (descriptor >= 0) {
        watch_descriptor(descriptor, [descriptor] {
          if (platform::collect_released(descriptor)) unwatch_descriptor(descriptor);
        });
      }
      return 0;
    }
    opener->wait_until_changed(opener_look_us);
  }
}

// Tells from the loop how the opener ended: its exit code, or the error number of a failed start
// at once. One that cannot be watched (no descriptor tells its end) is left to run, as opened.
void start_opener(const std::string& url, const std::function<void(int result)>& ended) {
  int error = 0;
  std::optional<platform::Process> opener = platform::Process::start(url_opener, {url}, error);
  if (!opener) return ended(error);
  const int descriptor = opener->release();
  if (descriptor < 0) return ended(0);
  watch_descriptor(descriptor, [descriptor, ended] {
    const std::optional<platform::ExitCode> code = platform::collect_released(descriptor);
    if (!code) return;
    unwatch_descriptor(descriptor);
    ended(static_cast<int>(*code));
  });
}

}  // namespace

void beep() {
  ++shell().beeps;
  if (DisplayBackend* desktop = display_backend()) desktop->beep();
}

unsigned beep_count() { return shell().beeps; }

int screen_width() {
  DisplayBackend* desktop = display_backend();
  return desktop != nullptr ? desktop->screen_size().width : 1280;
}

int screen_height() {
  DisplayBackend* desktop = display_backend();
  return desktop != nullptr ? desktop->screen_size().height : 1024;
}

int screen_pixels_per_inch() {
  DisplayBackend* desktop = display_backend();
  return desktop != nullptr ? desktop->screen_pixels_per_inch() : 96;
}

void set_application_title(std::string_view title) { shell().title = title; }

const std::string& application_title() { return shell().title; }

void set_help_file(std::string_view file) { shell().help_file = file; }

const std::string& help_file() { return shell().help_file; }

void show_help(std::string_view topic, std::function<void(bool opened)> told) {
  shell().help_requests.emplace_back(topic);
  if (!told) told = [](bool) {};
  const std::string file = shell().help_file;
  if (file.empty()) return told(false);
  shell().urls.push_back(file);
  if (headless()) return told(true);
  start_opener(file, [told](int result) { told(result == 0); });
}

const std::vector<std::string>& help_requests() { return shell().help_requests; }

int open_url(std::string_view url) {
  shell().urls.emplace_back(url);
  return headless() ? 0 : run_opener(std::string(url));
}

const std::vector<std::string>& opened_urls() { return shell().urls; }

void reset_shell() { shell() = ShellState{}; }

}  // namespace vx::ws
