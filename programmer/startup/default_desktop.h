#pragma once

#include "foundation/short_text.h"

namespace vx::programmer {

// Makes sure the desktop file suits the screen: when it is missing, was made
// for another screen type or is older than the default desktop that the
// index "CQLLVIDM.DEF" names for this screen, the default is merged into it.
// Ends with 99 without the index, 98 without the default desktop and 97 on
// an input/output error. While the settings are held until read, the merged
// desktop is saved only when release_settings_with_desktop() lets them go.
void install_default_desktop(const ShortText& desktop_file_name);
// The run has read its settings: they are saved from now on, the merged desktop
// first; ends with 97 when it cannot be saved.
void release_settings_with_desktop();

}  // namespace vx::programmer
