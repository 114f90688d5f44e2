#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the programs ask of the desktop around their windows.
namespace vx::ws {

// The system's default beep; every beep is counted, headless it is only counted.
void beep();
unsigned beep_count();

// The display's primary screen; fixed headless: 1280 by 1024 pixels at 96
// pixels per inch.
int screen_width();
int screen_height();
int screen_pixels_per_inch();

// The application's title (the program's name until set) and help file, as the desktop shows them.
void set_application_title(std::string_view title);
const std::string& application_title();
void set_help_file(std::string_view file);
const std::string& help_file();

// Opens the help file, a text whatever its extension, with the desktop's application for plain
// text (asked of `default_application_query`, run from its entry's Exec with the file under its
// own name; a text has no topics: the file opens whole), without waiting for it: a command that
// runs goes on while the viewer is open. `told` gets whether it opened: false at once when there
// is no help file or the query cannot start, else from the loop once the viewer has ended, or
// when none was found or it did not start (never when the program ends first); headless true at
// once. Every request is remembered, and the help file among the opened addresses.
inline constexpr const char* default_application_query = "xdg-mime";
void show_help(std::string_view topic, std::function<void(bool opened)> told = {});
const std::vector<std::string>& help_requests();

// Opens a web address with the desktop's opener and waits for it, the window system's messages
// handled meanwhile: 0 when it opened the address (or still runs when the program ends), else the
// opener's exit code or the error number of a failed start (2: there is no opener). Headless the
// address is only remembered (0). Every address asked for is remembered.
inline constexpr const char* url_opener = "xdg-open";
int open_url(std::string_view url);
const std::vector<std::string>& opened_urls();

void reset_shell();

}  // namespace vx::ws
