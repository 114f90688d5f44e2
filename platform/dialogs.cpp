/*
 * Chooses who answers the program's dialogs, and how they are answered when nobody can.
 * dialog_responder hands out the installed responder unless the unattended flag is set, and
 * otherwise the process-wide NonInteractiveResponder. That responder takes the first offered
 * button in least_acting_answers and writes each dialog with its answer to stderr. Both the
 * installed pointer and the flag are atomics, so a signal handler may set the flag while other
 * threads read it.
 */
#include "platform/dialogs.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <utility>

namespace vx::platform {
namespace {

// Safest first. Retry is never chosen: with nobody to fix the cause it would repeat forever.
constexpr std::array<std::pair<DialogButton, DialogResult>, 6> least_acting_answers{{
    {button_cancel, result_cancel},
    {button_no, result_no},
    {button_no_to_all, result_no_to_all},
    {button_abort, result_abort},
    {button_ok, result_ok},
    {button_ignore, result_ignore},
}};

// Flushed at once, so the record is out before the run goes on or ends.
void write_dialog(const std::string& text, const char* answer) {
  std::fprintf(stderr, "[dialog] %s\n[dialog answer] %s\n", text.c_str(), answer);
  std::fflush(stderr);
}

// A function-local static built on first use; install_dialog_responder also hands it back as the
// previous responder when none was installed.
NonInteractiveResponder& non_interactive_responder() {
  static NonInteractiveResponder instance;
  return instance;
}

std::atomic<DialogResponder*> installed_responder{nullptr};
std::atomic<bool> unattended{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

// Only the part after the last '/' is checked: "dir.v2/report" with "txt" gives
// "dir.v2/report.txt", while "a/" and ".hidden" stay as they are.
std::string with_default_extension(std::string_view name, std::string_view extension) {
  std::string result(name);
  const std::size_t last_separator = name.find_last_of('/');
  const std::string_view file_name = last_separator == std::string_view::npos ? name : name.substr(last_separator + 1);
  if (!extension.empty() && !file_name.empty() && file_name.find('.') == std::string_view::npos) {
    result += '.';
    result += extension;
  }
  return result;
}

// result_none and any value outside the enum both reach the shared "none".
const char* dialog_result_name(DialogResult result) {
  switch (result) {
    case result_ok: return "OK";
    case result_cancel: return "Cancel";
    case result_abort: return "Abort";
    case result_retry: return "Retry";
    case result_ignore: return "Ignore";
    case result_yes: return "Yes";
    case result_no: return "No";
    case result_all: return "All";
    case result_no_to_all: return "No to All";
    case result_yes_to_all: return "Yes to All";
    case result_none: break;
  }
  return "none";
}

DialogButtons button_of_result(int result) {
  constexpr std::array<DialogButton, 10> buttons{button_ok,    button_cancel, button_abort,     button_retry,
                                                 button_ignore, button_yes,   button_no,        button_all,
                                                 button_no_to_all, button_yes_to_all};
  // The table is indexed by result - 1, so 7 (No) gives buttons[6], button_no; a value out of
  // range gives 0, which matches no button.
  return result >= result_ok && result <= result_yes_to_all ? buttons[static_cast<std::size_t>(result - 1)] : 0;
}

std::string describe(const FormDialog& dialog) {
  return dialog.text.empty() ? dialog.caption : dialog.caption + ": " + dialog.text;
}

// E.g. Yes|No gives No. A set with none of the table's buttons, such as Yes alone, still gives
// Cancel, though it was not offered.
DialogResult non_interactive_answer(DialogButtons buttons) {
  for (const auto& [button, result] : least_acting_answers) {
    if ((buttons & button) != 0) return result;
  }
  return result_cancel;
}

DialogResult non_interactive_answer(const FormDialog& dialog) {
  // result_none maps to button 0, which never matches, so the form falls through to the least
  // acting button.
  if ((dialog.buttons & button_of_result(dialog.unattended_answer)) != 0) return dialog.unattended_answer;
  return non_interactive_answer(dialog.buttons);
}

DialogResult NonInteractiveResponder::message_box(const MessageDialog& dialog) {
  const DialogResult answer = non_interactive_answer(dialog.buttons);
  write_dialog(dialog.text, dialog_result_name(answer));
  return answer;
}

std::optional<std::string> NonInteractiveResponder::open_file(const FileOpenDialog& dialog) {
  write_dialog(dialog.title, dialog_result_name(result_cancel));
  return std::nullopt;
}

DialogResult NonInteractiveResponder::modal_form(const FormDialog& dialog) {
  const DialogResult answer = non_interactive_answer(dialog);
  write_dialog(describe(dialog), dialog_result_name(answer));
  return answer;
}

DialogResponder& dialog_responder() {
  DialogResponder* current = installed_responder.load(std::memory_order_acquire);
  // Once the unattended flag is set, an installed responder is passed over while it stays
  // installed, so no dialog waits for a user.
  return current != nullptr && !dialogs_unattended() ? *current : non_interactive_responder();
}

void answer_dialogs_unattended() { unattended.store(true); }

bool dialogs_unattended() { return unattended.load(); }

void attend_dialogs() { unattended.store(false); }

DialogResponder* install_dialog_responder(DialogResponder* replacement) {
  DialogResponder* previous = installed_responder.exchange(replacement, std::memory_order_acq_rel);
  // Never returns nullptr, so a caller can install the returned value again to restore the earlier
  // state.
  return previous != nullptr ? previous : &non_interactive_responder();
}

}  // namespace vx::platform
