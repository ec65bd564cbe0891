#include "client/room/options/SealHorn.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

#include "client/base/SealList.h"
#include "client/room/chat/ChatInput.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/widgets/HtmlItemView.h"
#include "client/widgets/MsgDlg.h"
#include "common/UserConfigStore.h"
#include "platform/Folders.h"
#include "client/widgets/EscapeShortcut.h"

namespace client::room {

// ---------------------------------------------------------------- seals

SealPicker::SealPicker(TSealManager* seals, QWidget* parent)
    : QWidget(parent, Qt::Tool), seals_(seals) {
  setObjectName(QStringLiteral("frmSeal"));
  setWindowTitle(QStringLiteral("盖章"));
  resize(430, 330);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("tabSeal"));
  tabs_->setExpanding(false);
  for (const char* group : {"身份", "娱乐", "时尚", "炫彩"}) tabs_->addTab(QString::fromUtf8(group));
  view_ = new HtmlItemView(this);
  view_->setObjectName(QStringLiteral("wbvwx1"));
  view_->OnSelect = [this](int32_t id) { SelectSeal(id); };
  layout->addWidget(tabs_);
  layout->addWidget(view_, 1);
  auto* fields = new QHBoxLayout();
  auto field = [&](const char* caption, const char* name) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    edit->setEnabled(false);
    edit->setMinimumWidth(70);
    fields->addWidget(label);
    fields->addWidget(edit, 1);
    return edit;
  };
  name_ = field("名称：", "edtName");
  price_ = field("价格：", "edtPrice");
  time_ = field("有效期：", "edtTime");
  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setObjectName(QStringLiteral("btnOk"));
  fields->addWidget(ok_);
  layout->addLayout(fields);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) { LoadGroup(); });
  connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
  client::OnEscape(this, [this] { close(); });
}

void SealPicker::InitData() {
  ClearFields();
  LoadGroup();
}

void SealPicker::ClearFields() {
  item_ = common::TSealItem{};
  name_->clear();
  price_->clear();
  time_->clear();
}

void SealPicker::LoadGroup() {
  if (seals_ == nullptr) return;
  if (!loaded_ && seals_->SealInfoList().empty()) seals_->LoadSeal();
  loaded_ = true;
  const std::string page = std::to_string(tabs_->currentIndex() + 1) + ".html";
  const auto file = platform::resolve_file(seals_->SealPath(), page);
  const std::filesystem::path path = file ? *file : seals_->SealPath() / page;
  view_->Init(QUrl::fromLocalFile(QString::fromStdString(path.string())).toString());
}

void SealPicker::SelectSeal(int32_t seal_id) {
  ClearFields();
  if (seals_ == nullptr) return;
  common::TSealItem item;
  if (!seals_->GetRealItem(seal_id, item)) return;
  item_ = item;
  name_->setText(QString::fromStdU16String(item.SealName));
  price_->setText(QString::number(item.SealPrice));
  time_->setText(QString::number(item.ShowTime));
}

void SealPicker::Confirm() {
  if (item_.SealID <= 0 || item_.SealName.empty()) return;
  if (OnSendSeal) {
    try {
      OnSendSeal(item_.GroupID, item_.SealID);
    } catch (...) {
      // The room's sending reports its own failures; the picker just closes.
    }
  }
  close();
}

void SealPicker::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) close();
  QWidget::changeEvent(event);
}

void SealPicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- horns

HornWindow::HornWindow(platform::Slot<common::TUserConfigManager>* config, const QString& emotion_folder,
                       QWidget* parent)
    : QWidget(parent, Qt::Dialog), config_(config) {
  setObjectName(QStringLiteral("frmSpeaker"));
  setWindowTitle(QStringLiteral("发送喇叭"));
  resize(430, 250);
  auto* layout = new QVBoxLayout(this);
  auto* kinds = new QButtonGroup(this);
  auto row = [&](QRadioButton*& radio, QLabel*& price, const char* caption, const char* label, const char* name) {
    auto* line = new QHBoxLayout();
    radio = new QRadioButton(QString::fromUtf8(caption), this);
    kinds->addButton(radio);
    price = new QLabel(QString::fromUtf8(label), this);
    price->setObjectName(QString::fromUtf8(name));
    line->addWidget(radio);
    line->addWidget(price, 1);
    layout->addLayout(line);
  };
  row(small_, small_price_, "小喇叭", "(1000金币/条，本区显示) 100字以内", "lblShorn");
  row(large_, large_price_, "大喇叭", "(1000金币/条，全站显示)", "lblLhorn");
  small_->setChecked(true);
  font_bar_ = new FontBar(this);
  font_bar_->setObjectName(QStringLiteral("frameFont"));
  layout->addWidget(font_bar_);
  edit_ = new RichEditEx(this);
  edit_->setObjectName(QStringLiteral("edtHorn"));
  edit_->SetMaxLength(kMaxLength);
  edit_->SetFilePath(emotion_folder);
  layout->addWidget(edit_, 1);
  auto* bottom = new QHBoxLayout();
  room_ = new QCheckBox(QStringLiteral("添加当前房间入口"), this);
  room_->setObjectName(QStringLiteral("cbRoomID"));
  send_ = new QPushButton(QStringLiteral("发送"), this);
  send_->setObjectName(QStringLiteral("btnSend"));
  bottom->addWidget(room_);
  bottom->addStretch(1);
  bottom->addWidget(send_);
  layout->addLayout(bottom);

  // The stored horn font; a user who never chose one has a zero-filled
  // style, which would send horns nobody sees: the chat's usable default
  // is taken and stored.
  common::TSysFontStyle font = DefaultChatFont();
  if (config_ != nullptr) {
    if (const auto store = config_->load()) {
      const common::TSysFontStyle stored = store->HornFontStyle();
      font = UsableChatFont(stored);
      if (std::memcmp(&font, &stored, sizeof font) != 0) store->SetFontStyle(common::TFontType::ftHorn, font);
    }
  }
  font_bar_->InitFont(font);
  edit_->SetInputFont(font);
  font_bar_->SetOnChangeFont([this](const common::TSysFontStyle& style) {
    common::TSysFontStyle kept = style;
    kept.FontName = style.FontName.str().substr(0, 21);
    if (config_ != nullptr) {
      if (const auto store = config_->load()) store->SetFontStyle(common::TFontType::ftHorn, kept);
    }
    edit_->SetInputFont(kept);
  });
  connect(font_bar_->btnEmotion(), &QToolButton::clicked, this, [this] {
    if (OnShowEmotion) OnShowEmotion(EmotionWindow::Horn);
  });
  connect(send_, &QPushButton::clicked, this, [this] { Send(); });
}

void HornWindow::SetHornMoneyInfo(int32_t small_horn, int32_t large_horn) {
  large_price_->setText(QStringLiteral("(%1金币/条，全站显示)").arg(large_horn));
  small_price_->setText(QStringLiteral("(%1金币/条，本区显示)").arg(small_horn));
}

bool HornWindow::InsertEmotion(std::u16string_view file) {
  return isVisible() && edit_->InsertGif(QString::fromStdU16String(std::u16string(file)));
}

std::optional<PickerAnchor> HornWindow::EmotionAnchor() const {
  if (!isVisible()) return std::nullopt;
  const QPoint centre = font_bar_->mapToGlobal(font_bar_->rect().center());
  return PickerAnchor{font_bar_->width(), {centre.x(), centre.y()}};
}

void HornWindow::Send() {
  const QString text = edit_->GetTextEx();
  if (text.trimmed().isEmpty()) {
    if (OnMessage) {
      OnMessage(QStringLiteral("发送内容不能为空！"));
    } else {
      ShowMsgDlg(QStringLiteral("发送内容不能为空！"), QStringLiteral("信息提示"));
    }
    edit_->Clear();
    return;
  }
  if (OnSendHorn) {
    OnSendHorn(large_->isChecked() ? kLargeHorn : kSmallHorn, room_->isChecked(), text.toStdU16String());
    edit_->Clear();
    close();
  }
}

void HornWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace client::room
