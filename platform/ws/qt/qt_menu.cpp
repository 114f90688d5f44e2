/*
 * Builds a Qt pop-up menu from the display's entries and shows it without blocking. Each item's
 * trigger calls `chosen` with that item's index. The menu is held in `menu_`, so showing a new one
 * deletes the previous menu.
 */
#include "platform/ws/qt/qt_menu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "platform/ws/qt/qt_text.h"

namespace vx::ws::qt {

ShownPopupMenu::ShownPopupMenu() = default;
ShownPopupMenu::~ShownPopupMenu() = default;

void ShownPopupMenu::show(const std::vector<PopupEntry>& entries, Point screen, bool from_keyboard,
                          std::function<void(std::size_t)> chosen) {
  menu_ = std::make_unique<QMenu>();
  QMenu& menu = *menu_;
  menu.setObjectName(QStringLiteral("vx-popup-menu"));
  QAction* first_enabled = nullptr;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // "&" marks the accelerator in both systems.
    QAction* action = menu.addAction(to_qstring(entries[index].caption));
    action->setEnabled(entries[index].enabled);
    if (first_enabled == nullptr && entries[index].enabled) first_enabled = action;
    // The lambda copies `chosen` and `index`, so each action reports its own position after the
    // loop ends; with the menu as context, the connection goes when the menu does.
    QObject::connect(action, &QAction::triggered, &menu, [chosen, index] { chosen(index); });
  }
  menu.popup(QPoint(screen.x, screen.y));
  // The menu forgets a highlight set before it shows: set once it is up.
  if (from_keyboard && first_enabled != nullptr) {
    // A zero-delay timer runs once the loop has shown the menu; with the menu as its context, it
    // is dropped if the menu is deleted first.
    QTimer::singleShot(0, &menu, [&menu, first_enabled] { menu.setActiveAction(first_enabled); });
  }
}

}  // namespace vx::ws::qt
