#pragma once

// Small pieces the administration dialogs are laid out with.

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <functional>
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

// The "编辑" link beside a template list: `edit` opens the template editor
// (and reloads the list once it closes).
inline QLabel* EditLinkAt(QWidget* parent, int x, int y, int h, std::function<void()> edit) {
  QLabel* link = TextAt(parent, QStringLiteral("<a href=\"edit\">编辑</a>"), x, y, 36, h);
  link->setTextFormat(Qt::RichText);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  link->setCursor(Qt::PointingHandCursor);
  QObject::connect(link, &QLabel::linkActivated, link, [edit = std::move(edit)](const QString&) {
    if (edit) edit();
  });
  return link;
}

}  // namespace client::room::admin
