#pragma once

// Forced into every source of the display backend (-include, vx_ws_qt in platform/CMakeLists.txt).
// Any widget header reaches Qt's application object, which ends the process (quit, exit), and its
// file writers. The backend ends nothing (the window system's gate does) and writes one file, a
// window's picture (qt_picture_file.cpp, VX_QT_PICTURE_FILE). The Qt, GLib and XCB headers the
// backend uses come first, then the names that end, write, remove or run are poisoned: a use after
// is an error, however it is reached. A header the backend comes to need is added here, above.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QMargins>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRasterWindow>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>

#include <glib.h>
#include <xcb/xcb.h>

// The calls every other source of the programs is kept from.
#include "platform/withheld_calls.h"

#pragma GCC poison quit exit _exit _Exit quick_exit abort terminate
#pragma GCC poison QFile QSaveFile QTemporaryFile QFileDevice QLockFile QSettings QImageWriter QPdfWriter
#pragma GCC poison QTextDocumentWriter QDir QDirIterator QStandardPaths saveFileContent
#pragma GCC poison remove rename mkdir mkpath rmdir rmpath removeRecursively
#pragma GCC poison QProcess QThread QDesktopServices invokeMethod
// The application object itself only where the backend makes it and asks it for the screens, the
// clipboard and the display's connection (VX_QT_APPLICATION): elsewhere not even a quit named by
// its text (a slot's string) has an object to reach.
#ifndef VX_QT_APPLICATION
#undef qApp
#undef qGuiApp
#pragma GCC poison QCoreApplication QGuiApplication QApplication qApp qGuiApp
#endif
#ifndef VX_QT_PICTURE_FILE
#pragma GCC poison save
#endif
