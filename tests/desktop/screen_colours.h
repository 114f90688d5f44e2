#pragma once

// Colours of the programs' windows as a screenshot holds them (0xRRGGBB).
namespace vx::test::desktop {

inline constexpr unsigned white = 0xFFFFFF;
// A highlighted row, a focused box.
inline constexpr unsigned navy = 0x000080;

}  // namespace vx::test::desktop
