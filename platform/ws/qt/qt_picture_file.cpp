/*
 * Writes one area of a window's pixels to a PNG file; true on success.
 */
#include "platform/ws/qt/qt_picture_file.h"

namespace vx::ws::qt {

bool save_picture_file(const QImage& pixels, const QRect& area, const std::string& path) {
  return pixels.copy(area).save(QString::fromStdString(path), "PNG");
}

}  // namespace vx::ws::qt
