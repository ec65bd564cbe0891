#include "client/room/admin/RoomNoticeDialog.h"

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "client/room/admin/DialogParts.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"

namespace client::room::admin {

namespace {
constexpr int kNoticeUnits = 450;
}

RoomNoticeDialog::RoomNoticeDialog(Setup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), info_(DefaultInfoBox(this)) {
  setWindowTitle(QStringLiteral("房间广播"));
  setFixedSize(440, 330);
  font_bar_ = new FontBar(this);
  font_bar_->setGeometry(8, 8, 424, 28);
  connect(font_bar_->btnEmotion(), &QToolButton::clicked, this, [this] {
    if (OnShowEmotion) OnShowEmotion();
  });
  edit_ = new RichEditEx(this);
  edit_->setGeometry(8, 40, 424, 170);
  edit_->SetMaxLength(kNoticeUnits);
  edit_->SetFilePath(setup_.emotion_folder);
  send_ = new QPushButton(QStringLiteral("发布"), this);
  send_->setGeometry(357, 218, 75, 26);
  sys_ = new QCheckBox(QStringLiteral("系统广播"), this);
  sys_->setGeometry(8, 220, 120, 22);
  sys_->hide();
  auto* caption = new QLabel(QStringLiteral("常用广播"), this);
  caption->setGeometry(8, 262, 64, 24);
  templates_ = new QComboBox(this);
  templates_->setGeometry(76, 262, 180, 24);
  edit_link_ = EditLinkAt(this, 262, 262, 24, [this] { EditTemplates(); });
  send_template_ = new QPushButton(QStringLiteral("发布"), this);
  send_template_->setGeometry(302, 262, 62, 26);
  preview_ = new QPushButton(QStringLiteral("预览"), this);
  preview_->setGeometry(370, 262, 62, 26);
  connect(send_, &QPushButton::clicked, this, [this] { SendEdit(); });
  connect(send_template_, &QPushButton::clicked, this, [this] { SendTemplate(); });
  connect(preview_, &QPushButton::clicked, this, [this] { Preview(); });

  // A notice font never chosen would send in size 0: the usable chat font,
  // stored, like the chat font of the room window.
  common::TSysFontStyle font = setup_.font ? setup_.font() : common::TSysFontStyle{};
  const common::TSysFontStyle usable = NoticeFontAtCreation(font);
  if (std::memcmp(&usable, &font, sizeof font) != 0 && setup_.set_font) setup_.set_font(usable);
  font_bar_->InitFont(usable);
  ApplyFont(usable);
  font_bar_->SetOnChangeFont([this](const common::TSysFontStyle& style) {
    if (setup_.set_font) setup_.set_font(style);
    ApplyFont(style);
  });
}

void RoomNoticeDialog::ApplyFont(const common::TSysFontStyle& style) {
  QFont font(QString::fromStdU16String(std::u16string(Trimmed(style.FontName.str()))));
  font.setPointSize(NoticeEditSize(style.FontSize));
  font.setBold(style.fsBold);
  font.setItalic(style.fsItalic);
  font.setUnderline(style.fsUnderline);
  edit_->SetContentFont(font, ColourOfBgr(style.FontColor));
}

void RoomNoticeDialog::SetSysHornVisible(bool value) {
  sys_->setVisible(value);
}

void RoomNoticeDialog::LoadTemplates() {
  loaded_ = setup_.templates ? setup_.templates() : std::vector<common::TMsgEditInfo>{};
  templates_->clear();
  for (const auto& t : loaded_) templates_->addItem(QString::fromStdU16String(t.MsgEditName));
  templates_->setCurrentIndex(loaded_.empty() ? -1 : 0);
}

void RoomNoticeDialog::EditTemplates() {
  if (setup_.edit_templates) setup_.edit_templates(common::TMsgEditType::metBroadcast);
  LoadTemplates();
}

void RoomNoticeDialog::Show() {
  LoadTemplates();
  show();
  raise();
  activateWindow();
}

bool RoomNoticeDialog::InsertEmotion(std::u16string_view file) {
  return edit_->InsertGif(QString::fromStdU16String(std::u16string(file)));
}

std::optional<PickerAnchor> RoomNoticeDialog::EmotionAnchor() const {
  const QPoint centre = font_bar_->mapToGlobal(font_bar_->rect().center());
  return PickerAnchor{font_bar_->width(), {centre.x(), centre.y()}};
}

const common::TMsgEditInfo* RoomNoticeDialog::Selected() const {
  const int i = templates_->currentIndex();
  return i >= 0 && i < static_cast<int>(loaded_.size()) ? &loaded_[static_cast<std::size_t>(i)] : nullptr;
}

void RoomNoticeDialog::Raise(const NoticeResult& result) {
  if (const auto* refusal = std::get_if<const char*>(&result)) {
    if (info_) info_(QString::fromUtf8(*refusal));
    return;
  }
  const auto& send = std::get<NoticeSend>(result);
  if (OnSendNotice) OnSendNotice(send.kind, send.html, send.test);
}

void RoomNoticeDialog::SendEdit() {
  const NoticeResult result = admin::SendEdited(edit_->GetTextEx().toStdU16String(), sys_->isChecked(),
                                                !sys_->isHidden());
  edit_->Clear();
  Raise(result);
}

void RoomNoticeDialog::RaiseInFont(const common::TMsgEditInfo* t, const NoticeResult& result) {
  if (t == nullptr || !setup_.font || !setup_.set_font || std::holds_alternative<const char*>(result)) {
    Raise(result);
    return;
  }
  // The template's font for this send only, put back on every way out.
  ScopedNoticeFont scoped(setup_.font, setup_.set_font, t->MsgEditFontStyle);
  try {
    Raise(result);
  } catch (const std::exception&) {
    // A failed send changes nothing here.
  }
}

NoticeTemplate RoomNoticeDialog::Chosen(const common::TMsgEditInfo* t) {
  return t != nullptr ? NoticeTemplate{t->MsgEditContent, t->MsgEditFontStyle} : NoticeTemplate{};
}

void RoomNoticeDialog::SendTemplate() {
  const common::TMsgEditInfo* t = Selected();
  const NoticeTemplate chosen = Chosen(t);
  RaiseInFont(t, admin::SendTemplate(t != nullptr ? &chosen : nullptr, sys_->isChecked(), !sys_->isHidden()));
}

void RoomNoticeDialog::Preview() {
  const common::TMsgEditInfo* t = Selected();
  const NoticeTemplate chosen = Chosen(t);
  RaiseInFont(t, PreviewTemplate(t != nullptr ? &chosen : nullptr));
}

}  // namespace client::room::admin
