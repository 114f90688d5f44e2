/*
 * Starts external programs for the utilities, either waiting for their end or leaving them
 * running, and records a 16-bit result in one shared KexecState. A wait polls the process at a
 * fixed interval, optionally processing window messages between looks. If the application has been
 * told to terminate, the process is handed to the message loop and still_active is returned. The
 * short variants first refuse command lines longer than ShortText allows and wait without
 * processing messages.
 */
#include "utilities/kexec.h"

#include <optional>

#include "foundation/run_waits.h"
#include "platform/process.h"
#include "platform/ws/application.h"

namespace vx::utilities {
namespace {

// Between two looks at a waited-for program: short enough for the window to
// stay responsive, long enough not to spin.
constexpr std::int64_t look_interval_us = 10'000;
constexpr std::int64_t short_look_interval_us = 100'000;

// One function-local instance shared by every call; reset_kexec_state replaces it with a default
// one.
KexecState& state() {
  static KexecState instance;
  return instance;
}

// Keeps only the low 16 bits: 0x00012345 gives 0x2345.
std::uint16_t low_word(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

std::optional<platform::Process> start(const CommandLine& command, int& error) {
  return platform::Process::start(command.program, platform::split_parameters(command.parameters), error);
}

// Hands a program left running to the message loop, which collects its end.
void leave_running(platform::Process& process) {
  // A negative descriptor means there is nothing to watch.
  const int descriptor = process.release();
  if (descriptor < 0) return;
  ws::watch_descriptor(descriptor, [descriptor] {
    // The watch stays in place until the released process has been collected, then removes itself.
    if (!platform::collect_released(descriptor)) return;
    ws::unwatch_descriptor(descriptor);
  });
}

std::uint16_t wait_for_end(const CommandLine& command, bool handle_messages, std::int64_t interval_us) {
  int error = 0;
  std::optional<platform::Process> process = start(command, error);
  // A failed start reports its error code, cut to 16 bits, in place of an exit code.
  if (!process) return low_word(static_cast<std::uint32_t>(error));
  for (;;) {
    // Messages are processed before each poll, so the window keeps responding while the program
    // runs.
    if (handle_messages) ws::process_messages();
    const std::optional<platform::ExitCode> code = process->poll(error);
    if (code) return low_word(*code);
    if (error != 0) return low_word(static_cast<std::uint32_t>(error));
    // The program is not waited for past the application's end; it keeps running, and the message
    // loop collects it.
    if (ws::terminated()) {
      leave_running(*process);
      return still_active;
    }
    wait_for_program(*process, interval_us);
  }
}

std::uint16_t start_and_leave(const CommandLine& command) {
  int error = 0;
  std::optional<platform::Process> process = start(command, error);
  if (!process) return low_word(static_cast<std::uint32_t>(error));
  leave_running(*process);
  return 0;
}

bool fits_short(const CommandLine& command) {
  // Program, one separating space and parameters must fit; a 10-character program with 20
  // characters of parameters counts 31.
  return command.program.size() + 1 + command.parameters.size() <= ShortText::max_length;
}

void finish_front_end(std::uint16_t result) {
  state().exec_result = result;
  // The result is stored first, and only a nonzero one is followed by a round of message
  // processing.
  if (result != 0) ws::process_messages();
}

}  // namespace

KexecState& kexec_state() { return state(); }
void reset_kexec_state() { state() = KexecState{}; }

std::uint16_t exec_and_wait(const CommandLine& command) { return wait_for_end(command, true, look_interval_us); }

std::uint16_t exec_no_wait(const CommandLine& command) { return start_and_leave(command); }

std::uint16_t exec_and_wait_short(const CommandLine& command) {
  if (!fits_short(command)) return command_line_too_long;
  return wait_for_end(command, false, short_look_interval_us);
}

std::uint16_t exec_no_wait_short(const CommandLine& command) {
  if (!fits_short(command)) return command_line_too_long;
  return start_and_leave(command);
}

void exec_program(const std::string& program, const std::string& parameters, bool wait) {
  const CommandLine command{program, parameters};
  finish_front_end(wait ? exec_and_wait(command) : exec_no_wait(command));
}

void exec_program_short(const ShortText& program, const ShortText& parameters, bool wait) {
  const CommandLine command{program.str(), parameters.str()};
  finish_front_end(wait ? exec_and_wait_short(command) : exec_no_wait_short(command));
}

}  // namespace vx::utilities
