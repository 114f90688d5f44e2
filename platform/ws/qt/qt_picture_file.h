#pragma once

#include <QImage>
#include <QRect>

#include <string>

namespace vx::ws::qt {

// A part of a window's pixels written as a PNG file: the one file the display backend writes.
bool save_picture_file(const QImage& pixels, const QRect& area, const std::string& path);

}  // namespace vx::ws::qt
