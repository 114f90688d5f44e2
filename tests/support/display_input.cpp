/*
 * Test helpers that act on the real Qt windows behind ws forms, as a user at the display would.
 * Each helper finds the form's QWindow by the object name built from its handle. It turns a point
 * in a window's client coordinates into pixels of the top-level form, then delivers synthesized
 * key, mouse or wheel events synchronously with QCoreApplication::sendEvent. Window-state helpers
 * map ws::WindowState to Qt's states and back. Every helper returns false, or normal for the state
 * query, when the form has no display window.
 */
#include "support/display_input.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace vx::test {
namespace {

// A linear search of the top-level windows by object name. It returns nullptr when no window
// carries the name.
QWindow* window_of(ws::Form& form) {
  const QString name = QStringLiteral("vx-form-%1").arg(form.handle());
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->objectName() == name) return window;
  }
  return nullptr;
}

// The point in the pixels of the top-level form's window.
QPointF form_point(ws::Window& window, ws::Point point) {
  // Example: a point that lands at screen (130, 80) in a form whose left is 100 and top is 50
  // becomes (30, 30).
  const ws::Point screen = window.client_to_screen(point);
  const ws::Window& form = window.top_level();
  return QPointF(screen.x - form.left(), screen.y - form.top());
}

QWindow* display_window_of(ws::Window& window) {
  // Only a top-level window that is a ws::Form has a display window. Any other top-level window
  // gives nullptr.
  auto* form = dynamic_cast<ws::Form*>(&window.top_level());
  return form != nullptr ? window_of(*form) : nullptr;
}

// Sends exactly one event with held buttons the caller chooses, so that drags can be built step by
// step.
bool send_one(ws::Window& window, ws::Point point, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
  QWindow* target = display_window_of(window);
  if (target == nullptr) return false;
  const QPointF local = form_point(window, point);
  QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
  return true;
}

bool send_mouse(ws::Window& window, ws::Point point, const std::initializer_list<QEvent::Type>& types, Qt::MouseButton button) {
  QWindow* target = display_window_of(window);
  if (target == nullptr) return false;
  const QPointF local = form_point(window, point);
  // The pointer is first moved onto the point, so the window sees it there before any button
  // event.
  QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  for (const QEvent::Type type : types) {
    // The button counts as held on press and double-click, and on release nothing is held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  }
  return true;
}

}  // namespace

// Only the first key combination of the sequence is used. Press and release carry the same
// modifiers and text.
bool press_key_on_display(ws::Form& form, const std::string& key, const std::string& text) {
  QWindow* target = window_of(form);
  const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(key));
  // A key string that QKeySequence cannot parse gives an empty sequence and no events.
  if (target == nullptr || sequence.isEmpty()) return false;
  const QKeyCombination combination = sequence[0];
  const QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), typed);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(), typed);
  QCoreApplication::sendEvent(target, &release);
  return true;
}

bool click_on_display(ws::Window& window, ws::Point point, bool right) {
  return send_mouse(window, point, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease},
                    right ? Qt::RightButton : Qt::LeftButton);
}

bool double_click_on_display(ws::Window& window, ws::Point point) {
  // This is the order Qt delivers for a double click: the double-click event comes between the
  // second press and its release.
  return send_mouse(window, point,
                    {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                     QEvent::MouseButtonRelease},
                    Qt::LeftButton);
}

bool press_on_display(ws::Window& window, ws::Point point, bool right) {
  // A right press reports both the left and right buttons as held, while a left press reports only
  // the left.
  return right ? send_one(window, point, QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton)
               : send_one(window, point, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
}

bool move_on_display(ws::Window& window, ws::Point point) {
  // A move that reports the left button held, so between press_on_display and release_on_display
  // it forms a drag.
  return send_one(window, point, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
}

bool release_on_display(ws::Window& window, ws::Point point, bool right) {
  return send_one(window, point, QEvent::MouseButtonRelease, right ? Qt::RightButton : Qt::LeftButton, Qt::NoButton);
}

// The delta is a vertical angle delta with no pixel delta. Only Shift and Ctrl are carried over
// from the ws modifiers.
bool wheel_on_display(ws::Window& window, ws::Point point, int delta, ws::ShiftState modifiers) {
  QWindow* target = display_window_of(window);
  if (target == nullptr) return false;
  const QPointF local = form_point(window, point);
  Qt::KeyboardModifiers held = Qt::NoModifier;
  if ((modifiers & ws::shift_shift) != 0) held |= Qt::ShiftModifier;
  if ((modifiers & ws::shift_ctrl) != 0) held |= Qt::ControlModifier;
  QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, held,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &event);
  return true;
}

bool close_on_display(ws::Form& form) {
  QWindow* target = window_of(form);
  if (target == nullptr) return false;
  // The close goes through QWindow::close, as a close asked for at the display.
  target->close();
  return true;
}

bool shown_on_display(ws::Form& form) {
  const QWindow* target = window_of(form);
  return target != nullptr && target->isVisible();
}

bool set_state_on_display(ws::Form& form, ws::WindowState state) {
  QWindow* target = window_of(form);
  if (target == nullptr) return false;
  switch (state) {
    case ws::WindowState::normal: target->setWindowState(Qt::WindowNoState); break;
    case ws::WindowState::minimized: target->setWindowState(Qt::WindowMinimized); break;
    case ws::WindowState::maximized: target->setWindowState(Qt::WindowMaximized); break;
  }
  return true;
}

ws::WindowState state_on_display(ws::Form& form) {
  QWindow* target = window_of(form);
  // A missing window reads as the normal state.
  const Qt::WindowState state = target != nullptr ? target->windowState() : Qt::WindowNoState;
  if (state == Qt::WindowMinimized) return ws::WindowState::minimized;
  if (state == Qt::WindowMaximized) return ws::WindowState::maximized;
  return ws::WindowState::normal;
}

}  // namespace vx::test
