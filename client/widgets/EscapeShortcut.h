#pragma once

// Esc for a whole window. A browser inside a window keeps every key it is
// given, so a window that closes on Esc takes the key as a window-wide
// shortcut, which it sees before the page does.

#include <QKeySequence>
#include <QObject>
#include <QShortcut>
#include <QWidget>
#include <utility>

namespace client {

template <class Act>
QShortcut* OnEscape(QWidget* window, Act&& act) {
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  esc->setContext(Qt::WindowShortcut);
  QObject::connect(esc, &QShortcut::activated, window, std::forward<Act>(act));
  return esc;
}

}  // namespace client
