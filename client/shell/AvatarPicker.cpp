#include "client/shell/AvatarPicker.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "client/widgets/EscapeShortcut.h"
#include "client/widgets/HtmlItemView.h"
#include "client/widgets/MsgDlg.h"
#include "platform/Folders.h"

namespace client {

AvatarPicker::AvatarPicker(std::filesystem::path face_folder, int32_t face_index, uint8_t user_level,
                           OnSelectFace on_select, Message message, QWidget* parent)
    : QDialog(parent),
      folder_(std::move(face_folder)),
      choice_(face_index, user_level),
      on_select_(std::move(on_select)),
      message_(std::move(message)) {
  setWindowTitle(QStringLiteral("头像选择"));
  resize(560, 380);
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  tabFace_ = new QTabBar(this);
  tabFace_->addTab(QStringLiteral("基本头像"));
  tabFace_->addTab(QStringLiteral("VIP头像"));
  tabFace_->addTab(QStringLiteral("贵族头像"));
  left->addWidget(tabFace_);
  wbvwx1_ = new HtmlItemView(this);
  left->addWidget(wbvwx1_, 1);
  root->addLayout(left, 1);
  auto* right = new QVBoxLayout();
  auto* box = new QGroupBox(QStringLiteral("头像预览"), this);
  auto* box_layout = new QVBoxLayout(box);
  img1_ = new QLabel(box);
  img1_->setFixedSize(96, 96);
  img1_->setAlignment(Qt::AlignCenter);
  img1_->setStyleSheet(QStringLiteral("background:#f2f5f9;border:1px solid #c8d3e0;"));
  box_layout->addWidget(img1_, 0, Qt::AlignCenter);
  right->addWidget(box);
  right->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  right->addWidget(ok);
  right->addWidget(cancel);
  root->addLayout(right);

  wbvwx1_->OnSelect = [this](int32_t id) { Picked(id); };
  connect(tabFace_, &QTabBar::currentChanged, this, [this](int tab) { LoadTab(tab); });
  connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Also while the face page has the keyboard.
  OnEscape(this, [this] { reject(); });
  LoadTab(0);
  ShowPreview(choice_.Face());
}

int32_t AvatarPicker::ShowSelFace(const std::filesystem::path& face_folder, int32_t face_index, uint8_t user_level,
                                  const OnSelectFace& on_select, QWidget* parent) {
  AvatarPicker picker(face_folder, face_index, user_level, on_select, {}, parent);
  picker.exec();
  return picker.choice().Face();
}

void AvatarPicker::LoadTab(int tab) {
  const auto page = platform::resolve_file(folder_, std::to_string(tab + 1) + ".html");
  const auto path = page ? *page : folder_ / (std::to_string(tab + 1) + ".html");
  wbvwx1_->Init(QUrl::fromLocalFile(QString::fromStdString(path.string())).toString());
}

void AvatarPicker::Picked(int32_t face_id) {
  choice_.Pick(tabFace_->currentIndex(), face_id);
  ShowPreview(face_id);
}

void AvatarPicker::ShowPreview(int32_t face) {
  if (face < 0) return;
  const auto file = folder_ / (std::to_string(face) + ".png");
  if (!std::filesystem::exists(file)) return;
  img1_->setPixmap(QPixmap(QString::fromStdString(file.string())).scaled(img1_->size(), Qt::KeepAspectRatio,
                                                                         Qt::SmoothTransformation));
}

void AvatarPicker::Confirm() {
  const auto answer = choice_.Confirm();
  switch (answer.kind) {
    case AvatarChoice::Answer::Close:
      accept();
      return;
    case AvatarChoice::Answer::Refused: {
      const QString text = QString::fromStdU16String(answer.message);
      if (message_) {
        message_(text);
      } else {
        ShowMsgDlg(text, QStringLiteral("信息提示"));
      }
      return;
    }
    case AvatarChoice::Answer::Chosen:
      if (on_select_) on_select_(static_cast<uint32_t>(answer.face));
      accept();
      return;
  }
}

}  // namespace client
