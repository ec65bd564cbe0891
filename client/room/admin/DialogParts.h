#pragma once

// Small pieces the administration dialogs are laid out with.

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>

namespace client::room::admin {

inline QString Q(const std::u16string& s) {
  return QString::fromStdU16String(s);
}

inline QLabel* TextAt(QWidget* parent, const QString& text, int x, int y, int w, int h = 24) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, h);
  return label;
}

inline QPushButton* ButtonAt(QWidget* parent, const QString& text, int x, int y, int w = 80, int h = 28) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(x, y, w, h);
  return button;
}

// The template editor comes later: its "编辑" links show, disabled.
inline QLabel* EditLinkAt(QWidget* parent, int x, int y, int h = 24) {
  QLabel* link = TextAt(parent, QStringLiteral("<u>编辑</u>"), x, y, 36, h);
  link->setEnabled(false);
  return link;
}

}  // namespace client::room::admin
