#include "client/room/options/RoomOptionMenus.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>

#include "client/base/DailyLog.h"
#include "client/room/options/LecturePanelText.h"
#include "common/UserConfigStore.h"

namespace client::room {

namespace {
QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }
bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}
}  // namespace

// ---------------------------------------------------------------- lecturer

LecturePanel::LecturePanel(std::filesystem::path mic_folder, QWidget* parent)
    : QWidget(parent), mic_folder_(std::move(mic_folder)) {
  setObjectName(QStringLiteral("pnlLecture"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(0);
  photo_ = new QLabel(this);
  photo_->setObjectName(QStringLiteral("imgPhoto"));
  photo_->setFixedSize(kPhotoSide, kPhotoSide);
  photo_->setScaledContents(true);
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromUtf8(name));
    l->setTextFormat(Qt::PlainText);  // the service's texts are never markup
    return l;
  };
  nick_ = label("lblNickName");
  id_ = label("lblID");
  // The introduction whole, wrapped to the panel's width; a long one scrolls
  // in its place rather than losing its end.
  auto* job_area = new QScrollArea(this);
  job_area->setObjectName(QStringLiteral("sbJob"));
  job_area->setFrameShape(QFrame::NoFrame);
  job_area->setWidgetResizable(true);
  job_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  job_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  job_area->setBackgroundRole(QPalette::NoRole);
  job_area->viewport()->setAutoFillBackground(false);
  job_ = new QLabel;
  job_->setObjectName(QStringLiteral("lblJob"));
  job_->setTextFormat(Qt::PlainText);
  job_->setWordWrap(true);
  job_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  job_->setAutoFillBackground(false);
  job_area->setWidget(job_);
  grid->addWidget(photo_, 0, 0, 3, 1);
  grid->addWidget(nick_, 0, 1);
  grid->addWidget(id_, 1, 1);
  grid->addWidget(job_area, 2, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  ClearLecture();
}

void LecturePanel::ClearLecture() {
  const LecturePanelText t = LecturePanelText::Cleared();
  nick_->setText(Q(t.nick));
  id_->setText(Q(t.id));
  job_->setText(Q(t.job));
  job_->setToolTip(QString());
  ShowLecturePhoto({});
}

void LecturePanel::ShowLectureInfo(std::u16string_view nick, uint32_t user_id, std::u16string_view mainly_content) {
  const LecturePanelText t = LecturePanelText::Of(nick, user_id, mainly_content);
  nick_->setText(Q(t.nick));
  id_->setText(Q(t.id));
  job_->setText(Q(t.job));
  job_->setToolTip(Q(t.job));
}

void LecturePanel::ShowLecturePhoto(const std::filesystem::path& file) {
  const auto shown = LecturePhotoFile(file, mic_folder_, &Exists);
  QPixmap picture;
  if (shown) picture.load(QString::fromStdString(shown->string()));
  if (picture.isNull()) {
    picture = QPixmap(photo_->size());
    picture.fill(Qt::transparent);
  }
  photo_->setPixmap(picture);
}

// ---------------------------------------------------------------- menus

RoomOptionMenus::RoomOptionMenus(Deps deps) : deps_(std::move(deps)), rules_(deps_.rules) {
  options_ = new QMenu(deps_.menu_parent);
  options_->setObjectName(QStringLiteral("ppCustomSetting"));
  for (const RoomOptionItem& item : RoomOptionItems()) {
    if (item.separator_before) options_->addSeparator();
    QAction* action = options_->addAction(Q(item.caption));
    action->setCheckable(item.checkable);
    action->setVisible(item.visible);
    const RoomOption option = item.option;
    QObject::connect(action, &QAction::triggered, options_, [this, option] {
      rules_.Click(option);
      Marks();
    });
    actions_[option] = action;
  }
  clear_ = new QMenu(deps_.menu_parent);
  clear_->setObjectName(QStringLiteral("pmClearHtml"));
  for (const ClearItemText& item : ClearItems()) {
    const ClearItem which = item.item;
    QObject::connect(clear_->addAction(Q(item.caption)), &QAction::triggered, clear_,
                     [this, which] { rules_.Clear(which); });
  }
  rules_.LoadMarks();
  Marks();
}

void RoomOptionMenus::Marks() {
  for (const auto& [option, action] : actions_)
    if (action->isCheckable()) action->setChecked(rules_.Checked(option));
}

QAction* RoomOptionMenus::Action(RoomOption option) const {
  const auto it = actions_.find(option);
  return it == actions_.end() ? nullptr : it->second;
}

void RoomOptionMenus::PopupOptions(QPoint cursor) {
  Marks();
  options_->popup(QPoint(cursor.x() - 160, cursor.y() + 1));
}

void RoomOptionMenus::PopupClear(QPoint cursor) { clear_->popup(cursor); }

AutoWelcome RoomOptionMenus::AutoWelcomeSetting() const {
  AutoWelcome out;
  if (deps_.rules.config == nullptr) return out;
  if (const auto store = deps_.rules.config->load()) {
    const common::TRoomConfig c = store->RoomConfig();
    out.enabled = c.AutoWelcome;
    out.text = c.AutoWelcomeStr;
  }
  return out;
}

void RoomOptionMenus::ClearLecturer() {
  if (deps_.lecture != nullptr) deps_.lecture->ClearLecture();
}

void RoomOptionMenus::SaveConfigs() {
  if (deps_.rules.config == nullptr) return;
  const auto store = deps_.rules.config->load();
  const auto e = deps_.rules.engine != nullptr ? deps_.rules.engine->load() : platform::RefPtr<engine::IClientEngine>{};
  if (!store || !e) return;
  const uint32_t own = e->GetMyInHallInfo().UserID;
  if (!store->SaveRoomConfig(own)) WriteDailyLog("room: the room settings were not saved");
  store->SaveFontConfig(own);
}

void RoomOptionMenus::LoadLectureImg() {
  if (deps_.lecture != nullptr && deps_.lecture_photo) deps_.lecture->ShowLecturePhoto(deps_.lecture_photo());
}

}  // namespace client::room
