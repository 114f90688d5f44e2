/*
 * Finds an application's desktop entry and builds the command line that opens one file with it.
 * application_command splits its list of ids and tries each through find_desktop_entry, which
 * searches application_folders in order with entry_in and parses the first file found with
 * read_desktop_entry. exec_command then splits that entry's Exec with exec_arguments and expands
 * its field codes. Nothing is cached: every call reads the environment and the file system again.
 */
#include "platform/desktop_entry.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both give "", so callers fall back to their defaults in
// either case.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Also drops the '\r' of a CRLF line end, e.g. "  Name = x \r" gives "Name = x".
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value's own escapes: \s \n \t \r \\; any other backslash stays for the Exec quoting.
std::string unescaped_value(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      // Any other pair stays whole, e.g. \" stays \" so that exec_arguments can resolve it inside
      // quotes.
      default: text += '\\', text += value[i]; break;
    }
  }
  return text;
}

// A readable file without a [Desktop Entry] group still gives an entry, with an empty Exec that
// exec_command refuses. A later line with the same key overwrites an earlier one, and a localized
// key such as "Name[de]" never matches, since keys are compared whole.
std::optional<DesktopEntry> read_desktop_entry(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  DesktopEntry entry{.path = path, .exec = {}, .name = {}, .icon = {}, .terminal = false};
  bool in_entry_group = false;
  for (std::string line; std::getline(in, line);) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      in_entry_group = text == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = text.find('=');
    if (!in_entry_group || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(text.substr(0, equals));
    const std::string value = unescaped_value(trimmed(text.substr(equals + 1)));
    if (key == "Exec") entry.exec = value;
    if (key == "Name") entry.name = value;
    if (key == "Icon") entry.icon = value;
    // Only the exact text "true" counts; "True" or "1" leave terminal false.
    if (key == "Terminal") entry.terminal = value == "true";
  }
  return entry;
}

// The id of an entry below `folder`: its path there with every '/' written as '-'.
std::string desktop_file_id(const fs::path& folder, const fs::path& file) {
  // E.g. folder /usr/share/applications and file /usr/share/applications/a/b.desktop give
  // "a/b.desktop", then "a-b.desktop".
  std::string id = file.lexically_relative(folder).generic_string();
  for (char& c : id) {
    if (c == '/') c = '-';
  }
  return id;
}

std::optional<fs::path> entry_in(const fs::path& folder, std::string_view id) {
  std::error_code failed;
  // The error code only keeps the call from throwing: a missing folder counts as not holding the
  // entry.
  if (fs::is_regular_file(folder / id, failed)) return folder / id;
  // Only an id with a '-' can lie in a subfolder.
  if (id.find('-') == std::string_view::npos) return std::nullopt;
  // The walk gives nothing at its first error, including a folder that cannot be opened;
  // subfolders it may not read are skipped instead.
  for (fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, failed), end;
       !failed && walk != end; walk.increment(failed)) {
    if (walk->is_regular_file(failed) && desktop_file_id(folder, walk->path()) == id) return walk->path();
  }
  return std::nullopt;
}

// Exec split into arguments; nothing for an unclosed quote.
std::optional<std::vector<std::string>> exec_arguments(std::string_view exec) {
  // in_argument tells an argument that was started from none, so `app "" x` gives "app", "" and
  // "x", while a run of blanks gives no argument.
  std::vector<std::string> arguments;
  std::string argument;
  bool in_argument = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // Inside quotes a backslash escapes only " ` $ and itself; before any other character it is
      // kept.
      if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        argument += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        argument += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_argument) arguments.push_back(std::move(argument));
      argument.clear();
      in_argument = false;
    } else {
      // A quote may start in the middle of a word and join it: ab"c d" gives the one argument "abc
      // d".
      if (c == '"') {
        quoted = true;
      } else {
        argument += c;
      }
      in_argument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (in_argument) arguments.push_back(std::move(argument));
  return arguments;
}

}  // namespace

// Empty parts of XDG_DATA_DIRS are skipped by the colon > start test: "/a::/b" gives "/a" and
// "/b". With both XDG_DATA_HOME and HOME unset there is no user folder.
std::vector<fs::path> application_folders() {
  std::vector<fs::path> bases;
  const std::string data_home = environment_value("XDG_DATA_HOME");
  if (!data_home.empty()) {
    bases.emplace_back(data_home);
  } else if (const std::string home = environment_value("HOME"); !home.empty()) {
    bases.push_back(fs::path(home) / ".local/share");
  }
  std::string data_dirs = environment_value("XDG_DATA_DIRS");
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= data_dirs.size();) {
    const std::size_t colon = std::min(data_dirs.find(':', start), data_dirs.size());
    if (colon > start) bases.emplace_back(data_dirs.substr(start, colon - start));
    start = colon + 1;
  }
  std::vector<fs::path> folders;
  for (const fs::path& base : bases) folders.push_back(base / "applications");
  return folders;
}

std::optional<DesktopEntry> find_desktop_entry(std::string_view id) {
  // The first folder holding the id wins: when that file cannot be read, the later folders are not
  // tried.
  if (id.empty() || id.find('/') != std::string_view::npos) return std::nullopt;
  for (const fs::path& folder : application_folders()) {
    if (const std::optional<fs::path> path = entry_in(folder, id)) return read_desktop_entry(*path);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> exec_command(const DesktopEntry& entry, const std::string& file) {
  if (entry.terminal) return std::nullopt;
  const std::optional<std::vector<std::string>> arguments = exec_arguments(entry.exec);
  if (!arguments || arguments->empty()) return std::nullopt;
  std::vector<std::string> command;
  bool file_given = false;
  for (const std::string& argument : *arguments) {
    // %i is expanded only as a whole argument; inside another one it falls to the default case and
    // gives nothing.
    if (argument == "%i") {
      if (!entry.icon.empty()) command.insert(command.end(), {"--icon", entry.icon});
      continue;
    }
    std::string expanded;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] != '%' || i + 1 == argument.size()) {
        expanded += argument[i];
        continue;
      }
      switch (argument[++i]) {
        case '%': expanded += '%'; break;
        case 'f':
        case 'F':
        case 'u':
        case 'U':
          // The file takes the code's place inside the argument, e.g. "--open=%f" gives
          // "--open=/tmp/a".
          expanded += file;
          file_given = true;
          break;
        case 'c': expanded += entry.name; break;
        case 'k': expanded += entry.path.string(); break;
        // The deprecated codes and unknown ones give nothing.
        default: break;
      }
    }
    // An argument that was only codes giving nothing is left out.
    if (!expanded.empty() || argument.empty()) command.push_back(std::move(expanded));
  }
  // E.g. an Exec of only "%d" leaves no program to run, so nothing is returned rather than the
  // file alone.
  if (command.empty()) return std::nullopt;
  // With no file code the file becomes the last argument: Exec "viewer" gives "viewer" and the
  // file.
  if (!file_given) command.push_back(file);
  return command;
}

// An id that is missing, unreadable, meant for a terminal or has a bad Exec moves on to the next
// one. Adjacent separators give empty ids, which find_desktop_entry refuses, and the min keeps the
// last id, with no separator after it, from stepping past the end.
std::optional<std::vector<std::string>> application_command(std::string_view ids, const std::string& file) {
  while (!ids.empty()) {
    const std::size_t end = std::min(ids.find_first_of("; \t\r\n"), ids.size());
    if (const std::optional<DesktopEntry> entry = find_desktop_entry(ids.substr(0, end))) {
      if (std::optional<std::vector<std::string>> command = exec_command(*entry, file)) return command;
    }
    ids.remove_prefix(std::min(end + 1, ids.size()));
  }
  return std::nullopt;
}

}  // namespace vx::platform
