/*
 * Reads and writes single values in INI settings files, loading the whole file into an IniDocument
 * on every call and saving it back after every change. A name without a directory is resolved
 * against the program's own directory, and sections and keys are upper-cased on both read and
 * write. All writes go through change_settings, which resolves the path, gives up while a hold is
 * in force, loads the document, applies a change callback and saves. While settings are unread,
 * save_settings_document stages a whole document that load_settings returns in place of the disk
 * file, until release_settings_hold saves it or drop_settings_hold discards it. Window layouts
 * walk one table of member pointers, so saving and loading use the same keys in the same order.
 */
#include "foundation/settings_file.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "foundation/ini_document.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/status_output.h"
#include "foundation/system_helpers.h"
#include "platform/registry.h"
#include "platform/ws/shell.h"

namespace vx {
namespace {

constexpr std::string_view settings_error = "Error reading from INI File";

// The resolved full path, so a bare name and the same file named with its directory both match in
// settings_file_held.
std::optional<std::string> held_settings_file;
// Set by hold_settings_until_read and cleared only by drop_settings_hold (also reached through a
// successful release). While it is set, change_settings returns held for every file.
bool settings_unread = false;

// A settings file made while the settings were held: read from here, saved once they are read.
struct StagedSettings {
  std::string path;
  IniDocument document;
};
// Holds at most one document: a second save_settings_document during the same hold replaces the
// first.
std::optional<StagedSettings> staged_settings;

// A name that would not fit once the program's directory is put in front is refused, not cut.
std::optional<ShortText> settings_path(const ShortText& file) {
  // A name that already has a directory part is used as given, without the length check below.
  if (!path_part(file).empty()) return file;
  ShortText program;
  GET_EXE_PATH(program);
  const std::optional<ShortText> directory = add_backslash(path_part(program));
  // ShortText holds 255 characters, so a 250-character directory and a 10-character name (260) are
  // refused rather than cut.
  if (!directory || directory->size() + file.size() > ShortText::max_length) return std::nullopt;
  return *directory + file;
}

std::optional<IniDocument> load_settings(const ShortText& path) {
  // The staged copy is matched on the exact resolved path text. It is returned as a copy, so
  // nothing done to the result reaches the staged document.
  if (staged_settings && staged_settings->path == path.view()) return staged_settings->document;
  IniDocument::LoadStatus status{};
  IniDocument document = IniDocument::load(path.str(), status);
  // Only a failed load counts as unreadable; any other status gives the document as loaded.
  if (status == IniDocument::LoadStatus::failed) return std::nullopt;
  return document;
}

// Reads one value; nothing when the key is absent; false when the file cannot be read.
bool read_value(const ShortText& file, const ShortText& section, const ShortText& key,
                std::optional<std::string>& value) {
  const std::optional<ShortText> path = settings_path(file);
  if (!path) return false;
  const std::optional<IniDocument> document = load_settings(*path);
  if (!document) return false;
  // Sections and keys are upper-cased here and in every setter, so the caller's case never
  // matters. The value stays empty when the key is absent.
  value = document->value(upper_case(section).view(), upper_case(key).view());
  return true;
}

// done: saved. refused: no path, or the change callback said no. not_saved: the load or the save
// failed. held: a hold is in force and nothing was tried.
enum class Change { done, refused, not_saved, held };

// Refused: no file for the name, or a section, key or value the file cannot hold.
Change change_settings(const ShortText& file, const std::function<bool(IniDocument&)>& change) {
  const std::optional<ShortText> path = settings_path(file);
  if (!path) return Change::refused;
  // The path check comes first, so a name that cannot be resolved is refused, and reported, even
  // during a hold.
  if (settings_unread || settings_file_held(file)) return Change::held;
  std::optional<IniDocument> document = load_settings(*path);
  // When the load fails the callback never runs and the result falls through to not_saved, so an
  // unreadable file is reported as one that cannot be written.
  if (document && !change(*document)) return Change::refused;
  return document && document->save(path->str()) ? Change::done : Change::not_saved;
}

// The routine's own line; for a file that cannot be written, once per run, the line that names it.
void report_failed_change(const ShortText& file, Change result) {
  if (result == Change::done || result == Change::held) return;
  WRITELN_TO_DEBUG(settings_error);
  // The dereference holds because not_saved is returned only after settings_path has already
  // succeeded for this same name.
  if (result == Change::not_saved) settings_not_saved(settings_path(file)->str());
}

// "0x1F" reads as "$1F"; anything the plain conversion refuses gives the default.
std::int32_t integer_or_default(const std::optional<std::string>& text, std::int32_t default_value) {
  if (!text) return default_value;
  std::string number = *text;
  // Only a leading 0x or 0X is rewritten. "0x" alone (size 2) and "-0x1F" are passed on unchanged.
  if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) number.replace(0, 2, "$");
  std::int32_t value = 0;
  // value is used only when the conversion succeeds, so a failed conversion can never leak a
  // half-set number.
  return convert_integer_text(number, value) ? value : default_value;
}

// Gives the trace the resolved path, or the name as given when it cannot be resolved.
ShortText displayed_file(const ShortText& file) {
  const std::optional<ShortText> path = settings_path(file);
  return path ? *path : file;
}

// Shared by both string getters; `report` decides whether an unreadable file writes the status
// line. An empty section or key returns the default without reading the file and without a trace
// line.
void get_string(std::string_view label, bool report, const ShortText& file, const ShortText& section,
                const ShortText& key, const ShortText& default_value, ShortText& value) {
  if (section.empty() || key.empty()) {
    value = default_value;
    return;
  }
  std::optional<std::string> stored;
  if (read_value(file, section, key, stored)) {
    // An absent key gives the default, but a key present with an empty value gives the empty text.
    value = stored ? ShortText(*stored) : default_value;
  } else {
    value = default_value;
    if (report) WRITELN_TO_DEBUG(settings_error);
  }
  // The trace shows the section and key as the caller passed them, before upper-casing; for
  // example GET_INI_STRING(path,Main,Port,1)=2.
  if (trace_active()) {
    trace_line(ShortText(label) + "(" + displayed_file(file) + "," + section + "," + key + "," + default_value +
               ")=" + value);
  }
}

void put_string(std::string_view label, bool report, const ShortText& file, const ShortText& section,
                const ShortText& key, const ShortText& value) {
  if (section.empty() || key.empty()) return;
  // The callback captures by reference and runs only inside change_settings, before that call
  // returns.
  const Change result = change_settings(file, [&](IniDocument& document) {
    return document.set_value(upper_case(section).view(), upper_case(key).view(), value.view());
  });
  // With report false, every result, including not_saved, passes without a status line.
  if (report) report_failed_change(file, result);
  if (trace_active()) {
    trace_line(ShortText(label) + "(" + displayed_file(file) + "," + section + "," + key + "," + value + ")");
  }
}

struct LayoutKey {
  std::string_view suffix;
  // A pointer to a WindowLayout member, so saving and loading reach the same field through the
  // same entry.
  std::int32_t WindowLayout::*field;
};

// visible is a bool and so is not in this table; its key is inserted at keys_before_visible.
constexpr std::array<LayoutKey, 8> numeric_layout_keys{{
    {"_LEFT", &WindowLayout::left},
    {"_WIDTH", &WindowLayout::width},
    {"_TOP", &WindowLayout::top},
    {"_HEIGHT", &WindowLayout::height},
    {"_STATE", &WindowLayout::state},
    {"_DATA1", &WindowLayout::data1},
    {"_DATA2", &WindowLayout::data2},
    {"_DATA3", &WindowLayout::data3},
}};
// Index 5 is "_DATA1", so "_VISIBLE" comes after "_STATE" and before "_DATA1", matching the field
// order of WindowLayout.
constexpr std::size_t keys_before_visible = 5;

}  // namespace

// Does nothing, since every get and put already reads the file itself.
void TOUCH_INI_FILE(const ShortText&) {}

void hold_settings_file(const std::optional<ShortText>& file) {
  // No name, or a name that cannot be resolved, clears the hold.
  const std::optional<ShortText> path = file ? settings_path(*file) : std::nullopt;
  held_settings_file = path ? std::optional<std::string>(path->str()) : std::nullopt;
}

bool settings_file_held(const ShortText& file) {
  const std::optional<ShortText> path = settings_path(file);
  return path && held_settings_file == path->str();
}

void hold_settings_until_read() {
  settings_unread = true;
  // The registry store is held together with the files, so both are released, or dropped,
  // together.
  platform::hold_every_registry_change(true);
}

bool save_settings_document(const ShortText& path, const IniDocument& document) {
  // Outside the hold the save happens at once; during the hold a copy is staged and success is
  // reported without touching the disk.
  if (!settings_unread) return document.save(path.str());
  staged_settings = StagedSettings{path.str(), document};
  return true;
}

// A staged file that cannot be saved keeps every change held: the run ends without saving more.
bool release_settings_hold() {
  // On a failed save, both the staged document and settings_unread stay as they were, so changes
  // remain held.
  if (staged_settings && !staged_settings->document.save(staged_settings->path)) return false;
  drop_settings_hold();
  return true;
}

void drop_settings_hold() {
  // Drops the staged document whether or not it was saved.
  staged_settings.reset();
  settings_unread = false;
  platform::hold_every_registry_change(false);
}

void GET_INI_STRING(const ShortText& file, const ShortText& section, const ShortText& key,
                    const ShortText& default_value, bool, ShortText& value) {
  get_string("GET_INI_STRING", true, file, section, key, default_value, value);
}

void PUT_INI_STRING(const ShortText& file, const ShortText& section, const ShortText& key, const ShortText& value,
                    bool) {
  put_string("PUT_INI_STRING", true, file, section, key, value);
}

void GET_INI_STRING_REAL(const ShortText& file, const ShortText& section, const ShortText& key, ShortText& value,
                         bool, const ShortText& default_value) {
  get_string("GET_INI_STRING_REAL", false, file, section, key, default_value, value);
}

void PUT_INI_STRING_REAL(const ShortText& file, const ShortText& section, const ShortText& key, bool,
                         const ShortText& value) {
  put_string("PUT_INI_STRING_REAL", false, file, section, key, value);
}

std::int32_t GET_INI_INTEGER(const ShortText& file, const ShortText& section, const ShortText& key,
                             std::int32_t default_value, bool) {
  // An empty section or key returns the default with no read, no status line and no trace.
  if (section.empty() || key.empty()) return default_value;
  std::optional<std::string> stored;
  std::int32_t value = default_value;
  if (read_value(file, section, key, stored)) {
    // An absent key, or text the conversion refuses, gives the default; "0x10" gives 16.
    value = integer_or_default(stored, default_value);
  } else {
    WRITELN_TO_DEBUG(settings_error);
  }
  if (trace_active()) {
    trace_line("GET_INI_INTEGER(" + displayed_file(file) + "," + section + "," + key + "," +
               long_to_str(default_value) + ")=" + long_to_str(value));
  }
  return value;
}

void PUT_INI_INTEGER(const ShortText& file, const ShortText& section, const ShortText& key, std::int32_t value,
                     bool) {
  if (section.empty() || key.empty()) return;
  const Change result = change_settings(file, [&](IniDocument& document) {
    return document.set_value(upper_case(section).view(), upper_case(key).view(), long_to_str(value).view());
  });
  // Unlike the string setters, this always reports its failures.
  report_failed_change(file, result);
  if (trace_active()) {
    trace_line("PUT_INI_INTEGER(" + displayed_file(file) + "," + section + "," + key + "," + long_to_str(value) +
               ")");
  }
}

// The window's section and keys are written with the trimmed name as given, without the
// upper-casing the string and integer setters apply; LOAD_WINDOW_LAYOUT reads them the same way.
void SAVE_WINDOW_LAYOUT(const ShortText& file, const ShortText& window_name, const WindowLayout& layout, bool) {
  const ShortText name = trim(window_name);
  const Change result = change_settings(file, [&](IniDocument& document) {
    auto put = [&](std::string_view section, const ShortText& key, std::int32_t value) {
      return document.set_value(section, key.view(), long_to_str(value).view());
    };
    // The && chain stops at the first set_value that fails. The callback then returns false, the
    // change is refused and nothing is saved.
    bool ok = put("VIDEO MODE", "HEIGHT", ws::screen_height()) && put("VIDEO MODE", "WIDTH", ws::screen_width()) &&
              put("VIDEO MODE", "FONTSIZE", ws::screen_pixels_per_inch());
    for (std::size_t i = 0; i < numeric_layout_keys.size() && ok; ++i) {
      // For the name "MAIN" the keys go MAIN_LEFT, MAIN_WIDTH, MAIN_TOP, MAIN_HEIGHT, MAIN_STATE,
      // MAIN_VISIBLE, MAIN_DATA1, MAIN_DATA2, MAIN_DATA3.
      if (i == keys_before_visible) ok = put(name.view(), name + "_VISIBLE", layout.visible ? 1 : 0);
      ok = ok && put(name.view(), name + numeric_layout_keys[i].suffix, layout.*numeric_layout_keys[i].field);
    }
    return ok;
  });
  report_failed_change(file, result);
}

// Writes no trace line. When the path cannot be resolved or the file cannot be read, it reports
// once and leaves the layout untouched.
void LOAD_WINDOW_LAYOUT(const ShortText& file, const ShortText& window_name, WindowLayout& layout, bool) {
  const ShortText name = trim(window_name);
  const std::optional<ShortText> path = settings_path(file);
  const std::optional<IniDocument> document = path ? load_settings(*path) : std::nullopt;
  if (!document) {
    WRITELN_TO_DEBUG(settings_error);
    return;
  }
  auto read = [&](std::string_view suffix, std::int32_t current) {
    // The field's current value serves as the default, so a missing key or a value that is not a
    // number leaves the field as it was.
    return integer_or_default(document->value(name.view(), (name + suffix).view()), current);
  };
  for (std::size_t i = 0; i < numeric_layout_keys.size(); ++i) {
    // Any nonzero number reads as visible; "0x0" reads as hidden.
    if (i == keys_before_visible) layout.visible = read("_VISIBLE", layout.visible ? 1 : 0) != 0;
    std::int32_t& field = layout.*numeric_layout_keys[i].field;
    field = read(numeric_layout_keys[i].suffix, field);
  }
}

}  // namespace vx
