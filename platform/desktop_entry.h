#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's application entries (*.desktop files): where an application named by its entry
// lies, and the command line its Exec key runs to open one file.
namespace vx::platform {

struct DesktopEntry {
  std::filesystem::path path;
  // The [Desktop Entry] group's keys, unescaped.
  std::string exec, name, icon;
  bool terminal = false;
};

// The folders that hold application entries, the user's first: $XDG_DATA_HOME (else
// ~/.local/share), then each of $XDG_DATA_DIRS (else /usr/local/share and /usr/share), each with
// "applications" appended.
std::vector<std::filesystem::path> application_folders();

// The entry of a desktop file id ("org.x.Viewer.desktop"; in a subfolder "a/b.desktop" its id is
// "a-b.desktop"), from the first folder that holds it; nothing when none does or it cannot be read.
std::optional<DesktopEntry> find_desktop_entry(std::string_view id);

// The command that opens `file` with the entry: its Exec split into arguments as a desktop reads
// it (blanks separate, double quotes group, \" \` \$ \\ inside them), %f %F %u %U giving the file
// (appended when Exec names none), %c the name, %k the entry, %i "--icon" and the icon, %% a "%".
// Nothing for an entry that runs in a terminal, an empty Exec or an unclosed quote.
std::optional<std::vector<std::string>> exec_command(const DesktopEntry& entry, const std::string& file);

// The command of the first entry found among `ids` (desktop file ids separated by ';', blanks or
// line ends, as the desktop's query for a type's application answers) that has one.
std::optional<std::vector<std::string>> application_command(std::string_view ids, const std::string& file);

}  // namespace vx::platform
