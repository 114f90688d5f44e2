#pragma once

#include <string_view>

// The link labels of the updater's window and fwscout's: they open the maker's pages.
namespace vx::fwupdate {

// Opens the page in the desktop's browser; when nothing could open it, an error message box
// says so, with what the opener gave.
void open_web_page(std::string_view url);

}  // namespace vx::fwupdate
