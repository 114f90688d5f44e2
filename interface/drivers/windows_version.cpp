/*
 * Turns the platform's reported OS version into a small numeric code, lets USB libraries load only
 * for some codes, and tells whether the system counts as NT, writing that result to the debug
 * output once per report.
 */
#include "interface/drivers/windows_version.h"

#include "foundation/status_output.h"
#include "platform/osinfo.h"

namespace vx {
namespace {

WindowsReport current_windows_report;

}  // namespace

void reset_windows_report() { current_windows_report = WindowsReport{}; }

std::uint8_t windows_version_code() {
  const platform::OsVersion version = platform::os_version();
  // Codes: 0 for win32s; 1, 2, 3 for 9x minor 0, 10, 90; 4 for NT before major 5; 6, 5, 7 for NT
  // 5.0, 5.1, 5.2; 8 for anything else.
  switch (version.platform) {
    case platform::OsPlatform::win32s: return 0;
    case platform::OsPlatform::windows_9x:
      if (version.minor == 0) return 1;
      if (version.minor == 10) return 2;
      if (version.minor == 90) return 3;
      return 8;
    case platform::OsPlatform::windows_nt:
      if (version.major < 5) return 4;
      if (version.major > 5) return 8;
      if (version.minor == 0) return 6;
      if (version.minor == 1) return 5;
      if (version.minor == 2) return 7;
      return 8;
    case platform::OsPlatform::other: return 8;
  }
  return 8;
}

bool usb_libraries_allowed() {
  const std::uint8_t code = windows_version_code();
  // Refuses the libraries for win32s, for 9x minor 0 and for NT below major 5.
  return code != 0 && code != 1 && code != 4;
}

}  // namespace vx

namespace vx {

bool is_windows_nt() {
  const platform::OsPlatform platform = platform::os_version().platform;
  // Any platform that is neither win32s nor 9x counts as NT, including other.
  const bool nt = platform != platform::OsPlatform::win32s && platform != platform::OsPlatform::windows_9x;
  // The debug line is written once, until reset_windows_report clears the flag.
  if (!current_windows_report.reported) {
    current_windows_report.reported = true;
    WRITELN_TO_DEBUG(nt ? "Windows NT detected." : "Windows 3.1x/95 detected.");
  }
  return nt;
}

}  // namespace vx
