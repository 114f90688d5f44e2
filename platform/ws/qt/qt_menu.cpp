#include "platform/ws/qt/qt_menu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "platform/ws/qt/qt_text.h"

namespace vx::ws::qt {

std::optional<std::size_t> run_popup_menu(const std::vector<PopupEntry>& entries, Point screen, bool from_keyboard) {
  QMenu menu;
  menu.setObjectName(QStringLiteral("vx-popup-menu"));
  std::vector<QAction*> actions;
  QAction* first_enabled = nullptr;
  for (const PopupEntry& entry : entries) {
    // "&" marks the accelerator in both systems.
    QAction* action = menu.addAction(to_qstring(entry.caption));
    action->setEnabled(entry.enabled);
    if (first_enabled == nullptr && entry.enabled) first_enabled = action;
    actions.push_back(action);
  }
  // The menu forgets a highlight set before it shows: set once its own loop runs.
  if (from_keyboard && first_enabled != nullptr) {
    QTimer::singleShot(0, &menu, [&menu, first_enabled] { menu.setActiveAction(first_enabled); });
  }
  const QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
  for (std::size_t index = 0; index < actions.size(); ++index) {
    if (actions[index] == chosen) return index;
  }
  return std::nullopt;
}

}  // namespace vx::ws::qt
