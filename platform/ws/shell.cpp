#include "platform/ws/shell.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_entry.h"
#include "platform/process.h"
#include "platform/ws/application.h"
#include "platform/ws/display_backend.h"
#include "platform/ws/dispatch.h"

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

// What a program wrote to the memory file its standard output went to; the file is closed.
std::string output_of(int file) {
  std::string output;
  if (file < 0) return output;
  char block[512];
  ssize_t got = 0;
  for (off_t at = 0; (got = pread(file, block, sizeof block, at)) > 0; at += got) {
    output.append(block, static_cast<std::size_t>(got));
  }
  close(file);
  return output;
}

// Tells from the loop how the program ended: its exit code and, when `keep_output`, what it wrote
// to its standard output; the error number of a failed start at once. One that cannot be watched
// (no descriptor tells its end) is left to run, as ended well without output.
void start_watched(const std::string& program, const std::vector<std::string>& arguments, bool keep_output,
                   const std::function<void(int result, const std::string& output)>& ended) {
  const int output = keep_output ? memfd_create("vx-output", MFD_CLOEXEC) : -1;
  // Without its file the answer would reach this program's own output.
  if (keep_output && output < 0) return ended(errno, {});
  int error = 0;
  std::optional<platform::Process> process = platform::Process::start(program, arguments, error, output);
  if (!process) {
    output_of(output);
    return ended(error, {});
  }
  const int descriptor = process->release();
  if (descriptor < 0) {
    output_of(output);
    return ended(0, {});
  }
  watch_descriptor(descriptor, [descriptor, output, ended] {
    const std::optional<platform::ExitCode> code = platform::collect_released(descriptor);
    if (!code) return;
    unwatch_descriptor(descriptor);
    ended(static_cast<int>(*code), output_of(output));
  });
}

// The address is an argument, never shell text. The loop runs until the opener ends, so the window
// system's messages are handled meanwhile and the wait is the loop's own (its watched descriptors
// and timers); an opener still running when the program ends is left to run on.
int run_opener(const std::string& url) {
  const auto result = std::make_shared<std::optional<int>>();
  start_watched(url_opener, {url}, false, [result](int code, const std::string&) { *result = code; });
  for (process_messages(); !*result && !terminated(); process_messages()) detail::wait_for_work();
  return result->value_or(0);
}

// The help file is a text whatever its extension makes of it: the viewer is the desktop's
// application for plain text, asked for by that type, and gets the file under its own name.
void open_as_text(const std::string& file, const std::function<void(bool opened)>& told) {
  start_watched(default_application_query, {"query", "default", "text/plain"}, true,
                [file, told](int result, const std::string& ids) {
                  const std::optional<std::vector<std::string>> viewer =
                      result == 0 ? platform::application_command(ids, file) : std::nullopt;
                  if (!viewer) return told(false);
                  start_watched(viewer->front(), {viewer->begin() + 1, viewer->end()}, false,
                                [told](int ended, const std::string&) { told(ended == 0); });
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
  open_as_text(file, told);
}

const std::vector<std::string>& help_requests() { return shell().help_requests; }

int open_url(std::string_view url) {
  shell().urls.emplace_back(url);
  return headless() ? 0 : run_opener(std::string(url));
}

const std::vector<std::string>& opened_urls() { return shell().urls; }

void reset_shell() { shell() = ShellState{}; }

}  // namespace vx::ws
