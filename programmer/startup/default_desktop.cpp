/*
 * Makes sure the desktop file beside the program matches the default desktop for this screen
 * before the run reads it. An index file beside the program names a default desktop per screen
 * width and resolution, and that default is then loaded. The existing desktop is compared with it
 * by screen type and INIFILEVERSION. A desktop that did not load, or is out of date, gets every
 * value of the default copied over it and is saved unless the settings file is held. Each missing
 * or unreadable file writes a debug message and halts through internal_prog_halt.
 */
#include "programmer/startup/default_desktop.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "foundation/file_checks.h"
#include "foundation/ini_document.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/settings_file.h"
#include "foundation/status_output.h"
#include "platform/ws/shell.h"
#include "programmer/startup/program_files.h"

namespace vx::programmer {
namespace {

constexpr const char* missing_defaults = "CQUILLHCS08 Programmer Error - Can't find default desktop files. Halting.";
constexpr const char* desktop_error = "Error in desktop files. Halting.";

[[noreturn]] void halt_with(const ScriptResult& code, const char* message) {
  WRITELN_TO_DEBUG(message);
  internal_prog_halt(code);
}

// A default file that is there but is no regular file (a FIFO, a directory) cannot be read:
// an input/output error rather than a missing file.
[[noreturn]] void halt_unusable_default(const ShortText& path, const ScriptResult& missing_code) {
  struct stat info {};
  // A path that resolve_file_name rejected but stat still finds exists as something unreadable, so
  // it halts as unusable; when stat fails too, the caller's missing-file code is used.
  if (stat(path.c_str(), &info) == 0) halt_with(result::desktop_unusable, desktop_error);
  halt_with(missing_code, missing_defaults);
}

IniDocument load_or_halt(const ShortText& path) {
  IniDocument::LoadStatus status{};
  IniDocument document = IniDocument::load(path.str(), status);
  // Only a failed load halts; any other status returns the document as it was loaded.
  if (status == IniDocument::LoadStatus::failed) halt_with(result::desktop_unusable, desktop_error);
  return document;
}

std::optional<std::string> non_empty(const IniDocument& index, const std::string& section, const std::string& key) {
  std::optional<std::string> value = index.value(section, key);
  // An empty value counts as absent, so the search falls through to the next, more general entry.
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The default desktop named for this screen: its width and resolution
// first, then ever more general entries.
std::string choose_default_desktop(const IniDocument& index) {
  const int width = ws::screen_width();
  const int height = ws::screen_height();
  const std::string width_section = std::to_string(width);
  // On a 1920×1080 screen at 96 pixels per inch the lookups are [1920] 96, then [1920] DEFAULT,
  // then [1280] DEFAULT, then [DEFAULT] DEFAULT. On 800×600 the size section is "800" again, which
  // repeats the second lookup.
  if (auto name = non_empty(index, width_section, std::to_string(ws::screen_pixels_per_inch()))) return *name;
  if (auto name = non_empty(index, width_section, "DEFAULT")) return *name;
  const std::string size_section = width >= 1280 && height >= 1024  ? "1280"
                                   : width >= 1024 && height >= 768 ? "1024"
                                                                    : width_section;
  if (auto name = non_empty(index, size_section, "DEFAULT")) return *name;
  return non_empty(index, "DEFAULT", "DEFAULT").value_or(std::string());
}

std::int32_t version_of(const IniDocument& document) {
  std::int32_t version = 0;
  const std::optional<std::string> text = document.value("SETTINGS", "INIFILEVERSION");
  // A missing or non-numeric INIFILEVERSION counts as version 0.
  return text && str_to_long(ShortText(*text), version) ? version : 0;
}

bool desktop_is_current(const IniDocument& desktop, const IniDocument& defaults, const ShortText& default_name) {
  const ShortText screen_type = upper_case(trim(ShortText(desktop.value("SCREENTYPE", "FILENAME").value_or(""))));
  // The desktop's SCREENTYPE FILENAME must equal the default's file name, trimmed and compared
  // without regard to case.
  if (screen_type != upper_case(trim(file_name_part(default_name)))) return false;
  const std::int32_t default_version = version_of(defaults);
  // A default with version 0 accepts any matching desktop; otherwise the desktop's version must be
  // at least the default's.
  return default_version == 0 || version_of(desktop) >= default_version;
}

}  // namespace

void install_default_desktop(const ShortText& desktop_file_name) {
  std::optional<ShortText> index_path = beside_program("CQLLVIDM.DEF");
  if (!index_path) halt_with(result::default_desktop_index_missing, missing_defaults);
  if (!resolve_file_name(*index_path, ShortText::max_length)) halt_unusable_default(*index_path, result::default_desktop_index_missing);

  std::optional<ShortText> default_path =
      beside_program(ShortText(choose_default_desktop(load_or_halt(*index_path))));
  // An index with no usable entry yields an empty name, whose path has no file-name part, so this
  // check halts on it as missing.
  if (!default_path || file_name_part(*default_path).empty()) halt_with(result::default_desktop_missing, missing_defaults);
  if (!resolve_file_name(*default_path, ShortText::max_length)) halt_unusable_default(*default_path, result::default_desktop_missing);
  const IniDocument defaults = load_or_halt(*default_path);

  const std::optional<ShortText> desktop_path = beside_program(desktop_file_name);
  if (!desktop_path) halt_with(result::desktop_unusable, desktop_error);
  IniDocument::LoadStatus status{};
  IniDocument desktop = IniDocument::load(desktop_path->str(), status);
  if (status == IniDocument::LoadStatus::failed) halt_with(result::desktop_unusable, desktop_error);
  // Only a desktop that loaded and is current is left alone; any other status falls through and
  // gets the defaults.
  if (status == IniDocument::LoadStatus::loaded && desktop_is_current(desktop, defaults, *default_path)) return;

  for (const std::string& section : defaults.sections()) {
    for (const std::string& key : defaults.keys(section)) {
      // Default values overwrite matching keys, while keys found only in the existing desktop
      // stay.
      desktop.set_value(section, key, defaults.value(section, key).value_or(""));
    }
  }
  // A run refused before it reads its settings leaves the desktop file as it found it, or missing.
  if (!settings_file_held(*desktop_path) && !save_settings_document(*desktop_path, desktop)) {
    halt_with(result::desktop_unusable, desktop_error);
  }
}

void release_settings_with_desktop() {
  // A failed release halts with the same unusable-desktop result as a failed write.
  if (!release_settings_hold()) halt_with(result::desktop_unusable, desktop_error);
}

}  // namespace vx::programmer
