#include "fwupdate/update_decision.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/system_helpers.h"
#include "fwupdate/firmware_records.h"
#include "fwupdate/osbdm_update.h"
#include "fwupdate/programmer_update.h"
#include "fwupdate/updater_link.h"
#include "fwupdate/updater_usb_ports.h"
#include "interface/interface_reset.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_hardware.h"
#include "interface/link_state.h"
#include "interface/port_state.h"
#include "interface/usb_routing.h"
#include "platform/dialogs.h"

namespace vx::fwupdate {
namespace {

constexpr std::uint16_t explicit_file_version = 9999;
constexpr std::uint8_t windriver_family = 1;

enum Picture : std::uint8_t { usb_picture = 0, cable_picture = 1, programmer_picture = 2, trace_picture = 4 };

UpdateDecision current_decision;

struct Found {
  ShortText name;
  std::uint16_t version = 0;
};

bool pattern_absent(const ShortText& pattern) {
  const ShortText trimmed = trim(pattern);
  return trimmed.empty() || trimmed == "0.00";
}

// "?" is exactly one character, "*" any run of them; letters match either case.
bool matches(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    for (std::size_t skipped = 0; skipped <= name.size(); ++skipped) {
      if (matches(name.substr(skipped), pattern.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern.front() != '?' && upcase_char(pattern.front()) != upcase_char(name.front())) return false;
  return matches(name.substr(1), pattern.substr(1));
}

// The files in the pattern's directory whose names match its file-name part, in name order.
std::vector<std::string> matching_files(const ShortText& directory, std::string_view wanted) {
  std::vector<std::string> names;
  std::error_code failed;
  const std::filesystem::path folder(directory.empty() ? std::string(".") : directory.str());
  for (std::filesystem::directory_iterator entry(folder, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    std::string name = entry->path().filename().string();
    std::error_code unreadable;
    if (matches(name, wanted) && entry->is_regular_file(unreadable)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file of the highest version; a later file of the same version does not replace it.
Found newest_file(const ShortText& pattern) {
  Found newest;
  if (pattern_absent(pattern)) return newest;
  const ShortText directory = path_part(pattern);
  const std::optional<ShortText> prefix = add_backslash(directory);
  if (!prefix) return newest;
  for (const std::string& name : matching_files(directory, file_name_part(pattern).view())) {
    if (prefix->size() + name.size() > ShortText::max_length) continue;
    std::uint16_t version = 0;
    if (!str_to_word(trim(name.substr(name.rfind('.') + 1)), version) || version <= newest.version) continue;
    newest = {*prefix + std::string_view(name), version};
  }
  return newest;
}

// The version to compare with: for a cable or a USB interface the lower of
// the reported one and the one running now, so an interface that fell back
// to its original firmware under the new version text is updated again. An
// OSBDM board's version is what its open read: the bridge carries no version read.
std::uint16_t interface_version() {
  const FirmwareRequest& request = firmware_request();
  if ((request.update_link_kind != cable_link && request.update_link_kind != usb_link) || osbdm_update_due()) {
    return request.interface_firmware_version;
  }
  const std::uint16_t running = get_running_firmware_version();
  if (link_state().link_status == 0) return request.interface_firmware_version;
  return std::min(running, request.interface_firmware_version);
}

// A programmer on its kernel runs no firmware: a file of any other version than the kernel's is
// newer (one of the kernel's version may be the firmware it runs).
bool file_newer() {
  if (current_decision.update_file_version > interface_version()) return true;
  const FirmwareRequest& request = firmware_request();
  return request.update_link_kind == programmer_link &&
         current_decision.update_file_version != request.interface_firmware_version && programmer_runs_kernel();
}

std::uint8_t picture_for_link() {
  switch (firmware_request().update_link_kind) {
    case cable_link: return cable_picture;
    case usb_link: return usb_picture;
    default:
      return current_decision.build == EngineBuild::updater && current_decision.programmer_kind == 1 ? trace_picture
                                                                                       : programmer_picture;
  }
}

ShortText original_version_text() {
  if (firmware_request().update_link_kind != usb_link || !current_decision.windriver_interface) return ShortText();
  get_rom_firmware_version(interface_hardware::original_version_address);
  const FirmwareUpdateLink& link = firmware_update_link();
  return long_to_str(link.rom_major) + "." + long_to_str(link.rom_minor);
}

ShortText update_version_text() {
  if (current_decision.build == EngineBuild::programmer) {
    const ShortText& name = current_decision.update_file_name;
    return name.substr(name.size() - 3, 1) + "." + name.substr(name.size() - 2);
  }
  return version_text(current_decision.update_file_version);
}

bool ask_retry() {
  const std::string question = failed_update_text() + " Retry?";
  return safe_message_dlg(0, question, platform::DialogKind::warning, platform::button_yes | platform::button_no,
                          0) == platform::result_yes;
}

}  // namespace

UpdateDecision& update_decision() { return current_decision; }

std::string failed_update_text() {
  return file_error_sentence(current_decision.steps->last_update_status()).str() + " Firmware update failed.";
}

ShortText version_text(std::uint16_t version) {
  return long_to_str(version / 100) + "." + left_pad_char(long_to_str(version % 100), '0', 2);
}

bool windriver_family_open() {
  if (current_decision.build == EngineBuild::updater) {
    return updater::updater_usb_ports().usb_device_family == updater::UpdaterUsbPorts::family_windriver;
  }
  return usb_routing().usb_driver_family == windriver_family;
}

void reset_update_decision(EngineBuild build) {
  current_decision = UpdateDecision{};
  reset_firmware_request();
  current_decision.build = build;
  current_decision.reset_interface = build == EngineBuild::updater ? &updater::RESET_CABLE : &vx::RESET_CABLE;
}

bool find_update_firmware_file() {
  const FirmwareRequest& request = firmware_request();
  current_decision.update_file_name = current_decision.ens_file_name = current_decision.en2_file_name = ShortText();
  current_decision.update_file_version = current_decision.ens_file_version = current_decision.en2_file_version = 0;
  if (current_decision.build == EngineBuild::updater && request.use_explicit_file) {
    if (trim(request.explicit_firmware_file).empty() || !valid_file_exists(request.explicit_firmware_file)) {
      return false;
    }
    current_decision.update_file_name = request.explicit_firmware_file;
    current_decision.update_file_version = explicit_file_version;
    return true;
  }
  if (pattern_absent(request.update_search_pattern) && pattern_absent(request.en2_search_pattern)) return false;
  Found chosen;
  if (request.update_link_kind == programmer_link) {
    const Found ens = newest_file(request.ens_search_pattern);
    const Found en2 = newest_file(request.en2_search_pattern);
    current_decision.ens_file_name = ens.name;
    current_decision.ens_file_version = ens.version;
    current_decision.en2_file_name = en2.name;
    current_decision.en2_file_version = en2.version;
    // A staged update of any version beats every plain image.
    chosen = en2.version != 0 ? en2 : ens;
  } else {
    chosen = newest_file(request.update_search_pattern);
  }
  current_decision.update_file_name = chosen.name;
  current_decision.update_file_version = chosen.version;
  return chosen.version != 0;
}

bool update_firmware_if_newer(const ShortText& version_text) {
  if (current_decision.steps == nullptr || current_decision.update_failed ||
      firmware_request().update_link_kind >= no_update_link) {
    return false;
  }
  current_decision.picture = picture_for_link();
  const bool found = find_update_firmware_file();
  const bool newer_file = found && file_newer();
  const bool on_programmer = firmware_request().update_link_kind == programmer_link;
  // Without a firmware file a programmer on its kernel stays there: that is no success of any kind.
  current_decision.kernel_only = on_programmer && !found && programmer_runs_kernel();
  // A failed FPGA step leaves the newer design waiting in the programmer: every run looks for it.
  current_decision.logic_only = on_programmer && !newer_file && !current_decision.kernel_only && programmer_logic_due();
  if (!newer_file && !current_decision.logic_only && !current_decision.kernel_only) return false;
  current_decision.original_version_text = original_version_text();
  current_decision.current_version_text = version_text;
  current_decision.update_version_text = newer_file ? update_version_text() : version_text;
  bool updated = current_decision.steps->update_cable_firmware();
  while (!updated && !current_decision.update_failed) {
    if (!current_decision.retry_futile && ask_retry()) {
      updated = current_decision.steps->update_cable_firmware();
    } else {
      current_decision.update_failed = true;
    }
  }
  if (updated) current_decision.update_done = true;
  return updated;
}

void ask_update_firmware(const ShortText& version_text) {
  FirmwareUpdateLink& link = firmware_update_link();
  if (link.busy) return;
  link.busy = true;
  // Released whichever way the update ends, an exception included.
  struct Release {
    ~Release() { firmware_update_link().busy = false; }
  } release;
  // Its question comes before its first erase (UpdateHold): a cancel already made ends the run
  // there, and one made from the erase on waits for the interface's whole image.
  current_decision.update_done = false;
  update_firmware_if_newer(version_text);
}

void ask_update_firmware_after_reset(const ShortText& version_text) {
  // A reset inside an update leaves the update's inputs alone.
  if (firmware_update_link().busy) return;
  current_decision.windriver_interface = firmware_request().update_link_kind == usb_link && windriver_family_open();
  current_decision.programmer_kind = port_state().programmer_kind;
  fwupdate::ask_update_firmware(version_text);
}

}  // namespace vx::fwupdate
