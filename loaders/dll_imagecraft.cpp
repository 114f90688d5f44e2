/*
 * Reads an ImageCraft debug text file and gives the loader only its debug information, never
 * object bytes. The whole file is read into imagecraft_state.text, and every entry views that text
 * through file_text. The test entry checks just the first header line; the open entry checks all
 * three. Either one leaves file_open set only when its checks passed, while the debug entry reads
 * the file again, with no header check, when it was not left open. Every entry runs under
 * guarded_imagecraft, which turns any exception except CommandException into a warning.
 */
#include "loaders/dll_imagecraft.h"

#include <array>
#include <optional>
#include <string_view>

#include "foundation/command_exception.h"
#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "foundation/text_lines.h"
#include "loaders/bounded_reader.h"
#include "loaders/debug_context.h"
#include "loaders/format_modules.h"
#include "loaders/imagecraft_debug.h"

namespace vx::loaders {
namespace {

// These three are compared for equality with the lines header_lines returns, so any other text on
// those lines fails the check.
constexpr std::string_view format_line = "IMAGECRAFT DEBUG FORMAT";
constexpr std::string_view version_line = "VERSION 1.1";
constexpr std::string_view target_line = "CPU HC08";

ImageCraftModule imagecraft_state;

// This views the bytes open_imagecraft_file stored, so it is valid only until
// close_imagecraft_file clears them or a new file replaces them.
std::string_view file_text() {
  return {reinterpret_cast<const char*>(imagecraft_state.text.data()), imagecraft_state.text.size()};
}

void close_imagecraft_file() {
  imagecraft_state.file_open = false;
  imagecraft_state.text.clear();
}

// The load file, else the same name with the extension "dbg".
bool open_imagecraft_file() {
  ShortText name = get_load_file_name();
  if (!valid_file_exists(name)) name = replace_extension(name, "dbg").value_or(name);
  // file_name keeps the last name tried, so when both names are missing the no-file error text
  // names the "dbg" one.
  imagecraft_state.file_name = name;
  if (!valid_file_exists(name)) return false;
  std::optional<std::vector<std::uint8_t>> text = read_file_bytes(name);
  if (!text) return false;
  imagecraft_state.text = std::move(*text);
  return true;
}

// The first `count` non-blank lines, trimmed; empty ones past the end.
template <std::size_t count>
std::array<std::string_view, count> header_lines() {
  std::array<std::string_view, count> lines{};
  TextLines reader(file_text());
  std::string_view raw;
  // Lines that trim to nothing do not count. For example, a file holding only the format line
  // gives empty entries 1 and 2, which then fail the version check in open_debug_file.
  for (std::size_t found = 0; found < count && reader.next(raw);) {
    const std::string_view line = imagecraft::trim_debug_line(raw);
    if (!line.empty()) lines[found++] = line;
  }
  return lines;
}

// Whatever escapes an entry ends it with a warning and, where given, an error code.
template <typename Entry>
void guarded_imagecraft(Entry entry, std::optional<std::uint8_t> failure_code) {
  try {
    entry();
  } catch (const CommandException&) {
    throw;
  } catch (...) {
    WRITELN_TO_DEBUG("WARNING - An unknown error has occurred.");
    if (failure_code) set_debug_dll_error(*failure_code);
  }
}

void test_file() {
  set_debug_dll_error(imagecraft_no_error);
  close_imagecraft_file();
  if (!open_imagecraft_file()) {
    set_debug_dll_error(imagecraft_no_file);
    return;
  }
  // Only the format line is checked here; the version and target lines are checked only when the
  // file is opened.
  if (header_lines<1>()[0] != format_line) {
    set_debug_dll_error(imagecraft_unexpected_text);
    close_imagecraft_file();
    return;
  }
  imagecraft_state.file_open = true;
}

void open_debug_file() {
  set_debug_dll_error(imagecraft_no_error);
  close_imagecraft_file();
  if (!open_imagecraft_file()) {
    set_debug_dll_error(imagecraft_no_file);
    return;
  }
  const auto lines = header_lines<3>();
  std::uint8_t code = imagecraft_no_error;
  // The checks run in header order, so the first mismatch picks the code.
  if (lines[0] != format_line) {
    code = imagecraft_unexpected_text;
  } else if (lines[1] != version_line) {
    code = imagecraft_wrong_version;
  } else if (lines[2] != target_line) {
    code = imagecraft_unknown_target;
  }
  set_debug_dll_error(code);
  // Only unexpected text is written to the debug output at once; the version and target codes are
  // only set.
  if (code == imagecraft_unexpected_text) {
    DEBUG_DLL_ERROR_IMAGECRAFT();
    WRITELN_TO_DEBUG(get_debug_dll_error_text());
  }
  if (code != imagecraft_no_error) {
    close_imagecraft_file();
    return;
  }
  imagecraft_state.file_open = true;
}

void read_debug_information() {
  set_debug_dll_error(imagecraft_no_error);
  // This is reached when no successful open left the file open: the text is read again, but its
  // header is never checked.
  if (!imagecraft_state.file_open) {
    if (!open_imagecraft_file()) {
      set_debug_dll_error(imagecraft_no_file);
      return;
    }
    imagecraft_state.file_open = true;
  }
  set_debug_dll_error(imagecraft::read_debug_file(file_text(), imagecraft_state.file_name));
}

}  // namespace

ImageCraftModule& imagecraft_module() { return imagecraft_state; }

void reset_imagecraft_module() { imagecraft_state = ImageCraftModule{}; }

void DEBUG_DLL_TEST_IMAGECRAFT() {
  // A test that failed half-way never accepts the file.
  guarded_imagecraft(test_file, imagecraft_unexpected_text);
  // test_file already closes the file on its own failures; this also drops text left loaded when
  // an exception set the code.
  if (get_debug_dll_error() != imagecraft_no_error) close_imagecraft_file();
}

void DEBUG_DLL_NAME_IMAGECRAFT() { set_debug_dll_name("ImageCraft(v1.1)"); }

ShortText DEBUG_DLL_FILTER_IMAGECRAFT() { return "ImageCraft(v1.1) | *.dbg"; }

void DEBUG_DLL_ERROR_IMAGECRAFT() {
  switch (get_debug_dll_error()) {
    case imagecraft_no_file:
      set_debug_dll_error_text("ERROR - Load file " + imagecraft_state.file_name + " does not exist.");
      break;
    case imagecraft_unexpected_text:
      set_debug_dll_error_text("ERROR - Unexpected text at line 1.");
      break;
    case imagecraft_wrong_version:
      set_debug_dll_error_text("ERROR - File is not ImageCraft debug file version 1.1.");
      break;
    case imagecraft_srecord_failure:
      set_debug_dll_error_text("ERROR - An error occurred while loading s-record file.");
      break;
    case imagecraft_unknown_target:
      set_debug_dll_error_text("ERROR - Unknown value specified for target architecture.");
      break;
    case imagecraft_no_memory:
      set_debug_dll_error_text("ERROR - Memory allocation error during debug file analysis.");
      break;
    default:
      set_debug_dll_error_text("ERROR - Unknown");
      break;
  }
}

void DEBUG_DLL_OPEN_IMAGECRAFT() {
  guarded_imagecraft(open_debug_file, imagecraft_unexpected_text);
  // An exception thrown after the file was read leaves its text loaded, and this drops it.
  if (get_debug_dll_error() != imagecraft_no_error) close_imagecraft_file();
}

// No object bytes: every load ends at once.
void DEBUG_DLL_LOAD_IMAGECRAFT() {
  guarded_imagecraft(
      [] {
        set_debug_dll_error(imagecraft_no_error);
        set_block_length(0);
      },
      std::nullopt);
}

// Closing sets no code, so a failure inside it only warns.
void DEBUG_DLL_CLOSE_IMAGECRAFT() { guarded_imagecraft(close_imagecraft_file, std::nullopt); }

// An exception while reading the debug file sets imagecraft_unknown.
void DEBUG_DLL_DEBUG_IMAGECRAFT() { guarded_imagecraft(read_debug_information, imagecraft_unknown); }

DebugDll imagecraft_module_entry() {
  return {DEBUG_DLL_NAME_IMAGECRAFT,  DEBUG_DLL_ERROR_IMAGECRAFT, DEBUG_DLL_LOAD_IMAGECRAFT,
          DEBUG_DLL_OPEN_IMAGECRAFT,  DEBUG_DLL_CLOSE_IMAGECRAFT, DEBUG_DLL_DEBUG_IMAGECRAFT,
          DEBUG_DLL_FILTER_IMAGECRAFT, DEBUG_DLL_TEST_IMAGECRAFT};
}

}  // namespace vx::loaders
