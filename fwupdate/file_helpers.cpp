/*
 * Lets the user pick an existing file, either by typing a name or through an open-file dialog, and
 * supplies small helpers for names, extensions and hex text. select_file_dialog is the entry
 * point. It first replaces an unusable default directory and appends the filter's first pattern to
 * a name ending in '/'. It then opens the dialog when the name is empty or holds '*', and
 * otherwise looks for the typed name as given and then in the default directory. The dialog path
 * relies on a placeholder default extension that apply_filter_extension later swaps for the
 * filter's own extension.
 */
#include "fwupdate/file_helpers.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/command_exception.h"
#include "foundation/file_checks.h"
#include "foundation/file_names.h"
#include "foundation/kstring.h"
#include "foundation/system_helpers.h"
#include "platform/dialogs.h"

namespace vx::fwupdate {
namespace {

// The dialog's default extension: the filter's own extension replaces it once the user has chosen.
constexpr std::string_view placeholder_extension = ".$_~";

// The filter after its first `count` '|' characters, or nothing when it has fewer.
std::optional<std::string_view> after_bars(std::string_view filter, std::size_t count) {
  // Each pass drops everything up to and including the next bar; e.g. "Fw (*.bin)|*.bin" with
  // count 1 gives "*.bin".
  for (std::size_t skipped = 0; skipped < count; ++skipped) {
    const std::size_t bar = filter.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    filter.remove_prefix(bar + 1);
  }
  return filter;
}

// The directory with its separator and the name, when that fits the maximum.
std::optional<ShortText> in_directory(const ShortText& directory, const ShortText& name, std::size_t maximum) {
  const std::optional<ShortText> with_separator = add_backslash(directory);
  // Fails when add_backslash gives nothing or the joined length would pass the maximum, so the
  // result never needs cutting.
  if (!with_separator || with_separator->size() + name.size() > maximum) return std::nullopt;
  return *with_separator + name;
}

bool default_directory_usable(const ShortText& directory) {
  // Tests the directory through a sample file path inside it, so a directory too long to hold even
  // that short name also counts as unusable.
  const std::optional<ShortText> probe = in_directory(directory, "test.tst", ShortText::max_length);
  return probe && check_path_valid(*probe, false);
}

// A default directory that does not exist gives way to the program's own,
// which becomes the current directory as well.
void fall_back_to_program_directory(FileChoice& choice) {
  ShortText program;
  GET_EXE_PATH(program);
  const ShortText directory = path_part(program);
  // A program directory longer than the choice can hold leaves the choice unchanged.
  if (directory.size() > choice.default_directory_maximum) return;
  choice.default_directory = directory;
  std::error_code ignored;
  // The error is ignored: the default directory is set even when the current directory cannot be
  // changed.
  std::filesystem::current_path(directory.str(), ignored);
  // Only a bare file name is moved into the new directory; a name that already carries a directory
  // keeps it.
  if (!path_part(choice.file_name).empty()) return;
  if (const std::optional<ShortText> placed = in_directory(directory, choice.file_name, choice.file_name_maximum)) {
    choice.file_name = *placed;
  }
}

void move_default_directory(FileChoice& choice, const ShortText& name) {
  // The chosen name's directory, made absolute against the current directory, becomes the new
  // default; a failed expansion or an over-long directory leaves the old one.
  const std::optional<ShortText> expanded = expand_path(name);
  if (!expanded) return;
  const ShortText directory = path_part(trim(*expanded));
  if (directory.size() <= choice.default_directory_maximum) choice.default_directory = directory;
}

// The length is checked first, so an over-long name is never looked up.
bool existing(const ShortText& name, std::size_t maximum) { return name.size() <= maximum && valid_file_exists(name); }

bool choose_in_dialog(FileChoice& choice, const ShortText& title, bool update_default_directory,
                      std::string_view filter) {
  platform::FileOpenDialog dialog;
  dialog.title = title.str();
  dialog.filter = std::string(filter);
  dialog.filter_index = 1;
  // The placeholder without its leading dot, so a name typed without an extension comes back
  // ending in the placeholder, which apply_filter_extension then replaces.
  dialog.default_extension = std::string(placeholder_extension.substr(1));
  dialog.hide_read_only = true;
  // The loop below tests the file: the name the dialog gives still holds the placeholder.
  dialog.path_must_exist = false;
  // A name with a directory opens the dialog in that directory with only its file part; a bare
  // name opens in the default directory.
  const ShortText directory = path_part(choice.file_name);
  if (directory.empty()) {
    dialog.initial_directory = choice.default_directory.str();
    dialog.file_name = choice.file_name.str();
  } else {
    dialog.initial_directory = directory.str();
    dialog.file_name = file_name_part(choice.file_name).str();
  }
  // Repeats until the user picks an existing file or cancels; each missing file shows an error and
  // reopens the dialog.
  for (;;) {
    const std::optional<std::string> chosen = platform::dialog_responder().open_file(dialog);
    if (!chosen) return false;
    const ShortText name = apply_filter_extension(*chosen, filter, 0);
    // The raw dialog text must fit a ShortText, and the filtered name must fit the choice's own
    // limit.
    if (chosen->size() <= ShortText::max_length && existing(name, choice.file_name_maximum)) {
      choice.file_name = name;
      if (update_default_directory) move_default_directory(choice, *chosen);
      return true;
    }
    safe_message_dlg(0, "Error - File " + name + " does not exist.", platform::DialogKind::error,
                     platform::button_ok, 0);
  }
}

bool find_typed_name(FileChoice& choice, bool update_default_directory, std::string_view filter) {
  // A name that carries a directory must form a valid path before anything is searched.
  if (!path_part(choice.file_name).empty() && !check_path_valid(choice.file_name, false)) return false;
  // A name without an extension gets the filter's first one: "boot" with filter "Fw|*.s19" becomes
  // "boot.s19".
  const std::optional<ShortText> name = default_extension(trim(choice.file_name), filter_extension(filter, 0));
  if (!name) return false;
  if (existing(*name, choice.file_name_maximum)) {
    choice.file_name = *name;
    if (update_default_directory) move_default_directory(choice, *name);
    return true;
  }
  // Second try: the file part alone in the default directory. A file found here never moves the
  // default directory.
  const std::optional<ShortText> in_default =
      in_directory(choice.default_directory, file_name_part(*name), choice.file_name_maximum);
  if (!in_default || !valid_file_exists(*in_default)) return false;
  choice.file_name = *in_default;
  return true;
}

bool select_with_fallbacks(FileChoice& choice, const ShortText& title, bool update_default_directory,
                           std::string_view filter) {
  if (!default_directory_usable(choice.default_directory)) fall_back_to_program_directory(choice);
  // A name ending in '/' gets the filter's first pattern appended, so the dialog lists matching
  // files, but only when the result still fits.
  if (!choice.file_name.empty() && choice.file_name.back() == '/') {
    // The filter's first pattern.
    if (const std::optional<std::string_view> rest = after_bars(filter, 1)) {
      const std::string_view pattern = rest->substr(0, rest->find('|'));
      if (choice.file_name.size() + pattern.size() <= choice.file_name_maximum) choice.file_name += pattern;
    }
  }
  const ShortText trimmed = trim(choice.file_name);
  // Empty or wildcard names go to the dialog; anything else is taken as a typed name.
  if (trimmed.empty() || trimmed.view().find('*') != std::string_view::npos) {
    return choose_in_dialog(choice, title, update_default_directory, filter);
  }
  return find_typed_name(choice, update_default_directory, filter);
}

}  // namespace

std::optional<ShortText> default_extension(const ShortText& name, const ShortText& extension) {
  std::size_t position = 0;
  // An empty name, or one that already has an extension, comes back unchanged; otherwise a dot and
  // the extension are appended, failing when that would pass ShortText::max_length.
  if (name.empty() || has_extension(name, position)) return name;
  if (name.size() + 1 + extension.size() > ShortText::max_length) return std::nullopt;
  return name + "." + extension;
}

std::string lstr_force_extension(std::string_view name, std::string_view extension) {
  return file_names::replace_extension(name, extension);
}

ShortText hex_int64(std::uint32_t low, std::uint32_t high) {
  char digits[17];
  // High word first, then low, as 16 zero-padded upper-case digits; the 17th byte holds the
  // terminator. E.g. low 0x1234, high 1 gives "0000000100001234".
  std::snprintf(digits, sizeof digits, "%08X%08X", static_cast<unsigned>(high), static_cast<unsigned>(low));
  return digits;
}

ShortText hex_int64_trimmed(std::uint32_t low, std::uint32_t high) {
  const ShortText digits = hex_int64(low, high);
  const std::size_t first = digits.view().find_first_not_of('0');
  // Drops leading zeros but keeps one digit, so zero gives "0" and low 0x1A0, high 0 gives "1A0".
  return digits.substr(first == std::string_view::npos ? digits.size() - 1 : first);
}

std::optional<ShortText> expand_path(const ShortText& name) {
  // A name starting with '/' is taken as absolute; any other is joined to the current directory. A
  // failing current_path or a result too long for ShortText gives nothing.
  if (!name.empty() && name.front() == '/') return name;
  std::error_code failed;
  const std::string current = std::filesystem::current_path(failed).string();
  if (failed) return std::nullopt;
  const std::string expanded = file_names::join_directory(current, name.view());
  if (expanded.size() > ShortText::max_length) return std::nullopt;
  return ShortText(expanded);
}

ShortText filter_extension(std::string_view filter, std::size_t index) {
  // Filter entries come as description|pattern pairs, so pattern `index` follows 2*index+1 bars.
  // E.g. index 1 of "A|*.a|B|*.s19;*.x" leaves "*.s19;*.x", then "s19" once it is cut after the
  // dot and before ';'. A missing pair gives empty text.
  std::optional<std::string_view> rest = after_bars(filter, 2 * index + 1);
  if (!rest) return ShortText();
  if (const std::size_t dot = rest->find('.'); dot != std::string_view::npos) rest->remove_prefix(dot + 1);
  return ShortText(rest->substr(0, rest->find_first_of(" *:;?\\|")));
}

ShortText apply_filter_extension(const ShortText& name, std::string_view filter, std::size_t index) {
  ShortText result = name;
  // Text from a ".." onward is cut first. If the placeholder is then found, everything after its
  // dot becomes the filter's extension, so "fw.$_~" becomes "fw.s19".
  if (const std::size_t dots = result.view().find(".."); dots != std::string_view::npos) result.truncate(dots);
  const std::size_t placeholder = result.view().find(placeholder_extension);
  if (placeholder == std::string_view::npos) return result;
  return result.substr(0, placeholder + 1) + filter_extension(filter, index);
}

void strip_last_extension(ShortText& name, std::uint8_t maximum_length) {
  // The last extension goes only when the file part holds more than one dot: "a.b.c" becomes "a.b"
  // while "a.b" stays. Dots in the directory are not counted. The name is then cut to
  // maximum_length either way.
  const std::size_t name_start = name.size() - file_name_part(name).size();
  const std::size_t last_dot = name.view().rfind('.');
  const std::size_t first_dot = name.view().find('.', name_start);
  if (first_dot != std::string_view::npos && last_dot != first_dot) name.truncate(last_dot);
  name.truncate(maximum_length);
}

bool select_file_dialog(FileChoice& choice, const ShortText& title, bool update_default_directory,
                        std::string_view filter) {
  try {
    return select_with_fallbacks(choice, title, update_default_directory, filter);
  } catch (const CommandException&) {
    throw;
  } catch (...) {
    return false;
  }
}

}  // namespace vx::fwupdate
