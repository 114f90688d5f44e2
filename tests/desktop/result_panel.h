#pragma once

// The programmer's result panel, along the bottom of its main window's client area, and its text:
// navy for a success, maroon for a failure (antialiased, so judged by the channels).
namespace vx::test::desktop {

inline constexpr int result_panel_height = 41;

inline bool navy_text(unsigned pixel) { return (pixel & 0xFF) > 0x60 && (pixel >> 16) < 0x60; }
inline bool maroon_text(unsigned pixel) { return (pixel >> 16) > 0x60 && (pixel & 0xFF) < 0x60; }

}  // namespace vx::test::desktop
