#include "client/room/chat/FontBar.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include "client/room/chat/ChatInput.h"
#include "client/room/chat/EmoticonCodec.h"
#include "common/Color.h"

namespace client::room {
namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

QToolButton* Toggle(QWidget* parent, const QString& text, const QString& tip, const char* name) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(true);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

std::int32_t BgrOf(const QColor& colour) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(colour.blue()) << 16) |
                                   (static_cast<std::uint32_t>(colour.green()) << 8) |
                                   static_cast<std::uint32_t>(colour.red()));
}

QColor ColourOfBgr(std::int32_t bgr) { return QColor::fromRgb(common::bgr_to_rgb(bgr)); }

const QStringList& FontBar::FontNames() {
  static const QStringList names = {QStringLiteral("宋体"), QStringLiteral("黑体"),
                                    QStringLiteral("楷体"), QStringLiteral("微软雅黑"),
                                    QStringLiteral("隶书")};
  return names;
}

FontBar::FontBar(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  bold_ = Toggle(this, QStringLiteral("B"), QStringLiteral("粗体"), "btnBold");
  italic_ = Toggle(this, QStringLiteral("I"), QStringLiteral("斜体"), "btnItalic");
  underline_ = Toggle(this, QStringLiteral("U"), QStringLiteral("下划线"), "btnUnderline");
  colour_ = new QToolButton(this);
  colour_->setObjectName(QStringLiteral("btnColor"));
  colour_->setText(QStringLiteral("颜色"));
  colour_->setAutoRaise(true);
  emotion_ = new QToolButton(this);
  emotion_->setObjectName(QStringLiteral("btnEmotion"));
  emotion_->setText(QStringLiteral("表情"));
  emotion_->setAutoRaise(true);
  size_ = new QComboBox(this);
  size_->setObjectName(QStringLiteral("cmbFontSize"));
  for (const auto name : kFontSizeNames) size_->addItem(Q(name));
  name_ = new QComboBox(this);
  name_->setObjectName(QStringLiteral("cmbFontName"));
  name_->addItems(FontNames());
  for (QWidget* w : std::initializer_list<QWidget*>{name_, size_, bold_, italic_, underline_, colour_, emotion_}) {
    row->addWidget(w);
  }
  row->addStretch();

  font_ = DefaultChatFont();
  size_->setCurrentIndex(1);
  name_->setCurrentIndex(0);

  chooser_ = [](const QColor& current, QWidget* owner) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(current, owner);
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };

  connect(bold_, &QToolButton::toggled, this, [this](bool down) {
    font_.fsBold = down;
    Changed();
  });
  connect(italic_, &QToolButton::toggled, this, [this](bool down) {
    font_.fsItalic = down;
    Changed();
  });
  connect(underline_, &QToolButton::toggled, this, [this](bool down) {
    font_.fsUnderline = down;
    Changed();
  });
  connect(colour_, &QToolButton::clicked, this, [this] { ChooseColour(); });
  connect(size_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && index < 3) font_.FontSize = static_cast<std::uint8_t>(kFontSizes[index]);
    Changed();
  });
  connect(name_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    const QString text = name_->itemText(index).left(20);
    font_.FontName = std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<size_t>(text.size()));
    Changed();
  });
}

void FontBar::InitFont(const common::TSysFontStyle& style) {
  font_ = style;
  const std::u16string stored = font_.FontName.str();
  const QString name = Q(TrimBlanks(stored));
  const QSignalBlocker a(bold_), b(italic_), c(underline_), d(size_), e(name_);
  name_->setCurrentIndex(static_cast<int>(FontNames().indexOf(name)));
  size_->setCurrentIndex(FontSizeIndex(font_.FontSize));
  bold_->setChecked(font_.fsBold);
  italic_->setChecked(font_.fsItalic);
  underline_->setChecked(font_.fsUnderline);
}

void FontBar::ChooseColour() {
  const auto chosen = chooser_ ? chooser_(ColourOfBgr(font_.FontColor), this) : std::nullopt;
  if (!chosen) return;
  font_.FontColor = BgrOf(*chosen);
  Changed();
}

void FontBar::Changed() {
  if (on_change_) on_change_(font_);
}

}  // namespace client::room
