#include "platform/ws/shell.h"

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

bool show_help(std::string_view topic) {
  shell().help_requests.emplace_back(topic);
  return !shell().help_file.empty() && open_url(shell().help_file) == 0;
}

const std::vector<std::string>& help_requests() { return shell().help_requests; }

int open_url(std::string_view url) {
  shell().urls.emplace_back(url);
  return headless() ? 0 : run_opener(std::string(url));
}

const std::vector<std::string>& opened_urls() { return shell().urls; }

void reset_shell() { shell() = ShellState{}; }

}  // namespace vx::ws
