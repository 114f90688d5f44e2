/*
 * Opens a page through the platform's URL opener; a result of 0 counts as opened, and any other
 * result is shown in an error box that names the opener and its code.
 */
#include "fwupdate/web_pages.h"

#include <string>

#include "foundation/system_helpers.h"
#include "platform/ws/shell.h"

namespace vx::fwupdate {

void open_web_page(std::string_view url) {
  const int result = ws::open_url(url);
  if (result == 0) return;
  safe_message_dlg(0,
                   "Cannot open the page " + std::string(url) + ": no web browser could show it (" + ws::url_opener +
                       " gave " + std::to_string(result) + ").",
                   platform::DialogKind::error, platform::button_ok, 0);
}

}  // namespace vx::fwupdate
