/*
 * Plays the user of the next Qt pop-up menu. answer_next_popup_menu starts a heap timer that polls
 * the active popup widget every few milliseconds; once a QMenu is up, the timer stops, schedules
 * its own deletion and hands the menu to answer. answer records the captions, may save a
 * screenshot, and picks the wanted item with a Return key press. wait_for_popup_answer runs the
 * event loop until answer has set the shared flag or five seconds pass.
 */
#include "support/display_popup.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <filesystem>

namespace vx::test {
namespace {

constexpr int poll_ms = 5;
constexpr int answer_limit_ms = 5000;

QString shown_caption(const std::string& caption) {
  return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
}

// Once the menu is up: look at it, then choose as the user would, by the keyboard.
void answer(QMenu& menu, PopupAnswer& wanted) {
  if (!wanted.screenshot.empty()) {
    std::filesystem::create_directories(VX_SCREENSHOTS);
    menu.grab().save(QString::fromStdString(std::string(VX_SCREENSHOTS) + "/" + wanted.screenshot + ".png"), "PNG");
  }
  wanted.answered = true;
  QAction* chosen = nullptr;
  for (QAction* action : menu.actions()) {
    wanted.seen.push_back(action->text().toStdString());
    if (!wanted.choose.empty() && action->text() == shown_caption(wanted.choose)) chosen = action;
  }
  // Reached when no caption matched or choose is empty: the menu closes with nothing chosen, but
  // answered is already true and seen is filled.
  if (chosen == nullptr) {
    menu.close();
    return;
  }
  menu.setActiveAction(chosen);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&menu, &enter);
}

}  // namespace

void answer_next_popup_menu(PopupAnswer& wanted) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, &wanted] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    timer->stop();
    timer->deleteLater();
    answer(*menu, wanted);
  });
  timer->start(poll_ms);
}

bool wait_for_popup_answer(const PopupAnswer& answer) {
  QElapsedTimer waited;
  waited.start();
  while (!answer.answered && waited.elapsed() < answer_limit_ms) QCoreApplication::processEvents();
  return answer.answered;
}

}  // namespace vx::test
