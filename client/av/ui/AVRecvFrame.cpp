#include "client/av/ui/AVRecvFrame.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPixmap>

#include "client/av/net/MediaSettings.h"
#include "client/base/DailyLog.h"
#include "client/av/ui/SnapshotWindow.h"
#include "client/av/ui/TipInfo.h"
#include "client/widgets/PngButton.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace av {

namespace {

constexpr int kButtonSize = 22;

struct ButtonText {
  MicButton button;
  const char16_t* caption;
};
constexpr ButtonText kCaptions[] = {
    {MicButton::Video, u"视"},  {MicButton::Audio, u"音"},    {MicButton::Zoom, u"缩"},
    {MicButton::Snapshot, u"截"}, {MicButton::Record, u"录"}, {MicButton::Shou, u"收"},
    {MicButton::Duo, u"夺"},    {MicButton::Close, u"关"},    {MicButton::Manage, u"管"},
    {MicButton::CloseForm, u"×"}, {MicButton::Doll, u"娃"},
};

QString q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

AVRecvFrame::AVRecvFrame(QWidget* parent, AVPanelLogic::EngineFactory make_engine, const platform::Clock* clock)
    : MicFrameBase(parent),
      aveg_(new AVPanel(this, std::move(make_engine))),
      model_(*aveg_, clock ? *clock : platform::system_clock(), avnet::MediaSettings::current().registration_token) {
  const TitleBar title = make_title_bar(17);
  pnlTop_ = title.panel;
  imgLevel_ = title.level;
  lblNick_ = title.nick;
  lblTime_ = title.time;

  imgVideoBack_ = new QLabel(aveg_);
  imgVideoBack_->setScaledContents(true);
  imgVideoBack_->setAutoFillBackground(true);
  QPalette black = imgVideoBack_->palette();
  black.setColor(QPalette::Window, Qt::black);
  imgVideoBack_->setPalette(black);

  pnlBottom_ = new QWidget(this);
  pnlBottom_->setAutoFillBackground(true);
  for (const auto& c : kCaptions) {
    const bool top = c.button == MicButton::CloseForm || c.button == MicButton::Doll;
    buttons_[static_cast<size_t>(c.button)] = make_caption_button(top ? pnlTop_ : pnlBottom_, c.caption, kButtonSize);
  }
  auto on = [this](MicButton b, void (RecvMicFrameModel::*fn)()) {
    button(b)->OnClick = [this, fn](client::TPNGButton*) { (model_.*fn)(); };
  };
  on(MicButton::Video, &RecvMicFrameModel::ClickVideo);
  on(MicButton::Audio, &RecvMicFrameModel::ClickAudio);
  on(MicButton::Zoom, &RecvMicFrameModel::ClickZoom);
  on(MicButton::Snapshot, &RecvMicFrameModel::ClickSnapshot);
  on(MicButton::Record, &RecvMicFrameModel::ClickRecord);
  on(MicButton::Shou, &RecvMicFrameModel::ClickShou);
  on(MicButton::Duo, &RecvMicFrameModel::ClickDuo);
  on(MicButton::Close, &RecvMicFrameModel::ClickClose);
  on(MicButton::Manage, &RecvMicFrameModel::ClickManage);
  on(MicButton::Doll, &RecvMicFrameModel::ClickDoll);
  // Freed inside its own click: the room's handler disposes of the frame
  // (deleteLater), so nothing of it is touched afterwards.
  on(MicButton::CloseForm, &RecvMicFrameModel::ClickCloseForm);

  model_.SetProgramFolder(platform::program_folder());
  model_.SetDocumentsFolder(platform::documents_folder());
  model_.OnChanged = [this] { sync(); };
  model_.AskTip = [](std::u16string_view text) { return TipInfo::ShowTip(q(text)); };
  model_.TipShowing = [] { return TipInfo::Showing(); };
  model_.ShowSnapshot = [this](const std::filesystem::path& folder, const std::filesystem::path& file) {
    show_snapshot(folder, file);
  };
  model_.Log = [](std::string_view line) { client::WriteDailyLog(line); };

  // The first picture uncovers the video; queued, as it comes from the
  // panel's step.
  connect(aveg_, &AVPanel::OnVideoOutEvent, this, [this] { model_.VideoOut(); }, Qt::QueuedConnection);
  connect(aveg_, &AVPanel::OnClick, this, [this] {
    if (!model_.IsPrivate()) model_.ClickUser();
  });
  connect(&countdown_, &QTimer::timeout, this, [this] { model_.TickCountdown(); });
  for (QWidget* w : {static_cast<QWidget*>(pnlTop_), static_cast<QWidget*>(imgVideoBack_),
                     static_cast<QWidget*>(lblNick_), static_cast<QWidget*>(aveg_)})
    w->installEventFilter(this);

  resize(320, RecvMicFrameModel::kTitleHeight + 240 + RecvMicFrameModel::kPublicBarHeight);
  hide();
  sync();
}

AVRecvFrame::~AVRecvFrame() {
  countdown_.stop();
  model_.OnChanged = nullptr;
}

void AVRecvFrame::sync() {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const auto& s = model_.Button(static_cast<MicButton>(i));
    auto* b = buttons_[i];
    b->setVisible(s.visible);
    b->setEnabled(s.enabled);
    if (b->Down() != s.down) b->SetDown(s.down);
    b->setToolTip(q(s.hint));
  }
  lblNick_->setText(q(model_.NickText()));
  // A style sheet, so that a window's own sheet cannot paint over the colour.
  lblNick_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(model_.NickColor()).name()));
  lblTime_->setText(q(model_.TimeText()));
  lblTime_->setVisible(model_.TimeVisible() || model_.TimeText() == u"手动");
  set_level_picture(imgLevel_, model_.LevelPicture());
  // While the video is switched off the panel paints its closed picture
  // and the level bars itself; the cover only hides the wait for a picture.
  imgVideoBack_->setVisible(model_.BackgroundShown() && model_.LocalVideo() &&
                            model_.Button(MicButton::Video).enabled);
  button(MicButton::Doll)->move(model_.DollLeft(), (RecvMicFrameModel::kTitleHeight - kButtonSize) / 2);
  layout_parts();
  update_timer();
}

void AVRecvFrame::layout_parts() {
  const int w = width();
  const int title = RecvMicFrameModel::kTitleHeight;
  const int bar = model_.BarHeight();
  pnlTop_->setGeometry(0, 0, w, title);
  auto* close_form = button(MicButton::CloseForm);
  close_form->move(w - kButtonSize - 2, (title - kButtonSize) / 2);
  const int time_right = close_form->isVisible() ? close_form->x() - 2 : w - 4;
  lblTime_->setGeometry(time_right - 44, 0, 44, title);
  lblNick_->setGeometry(24, 0, std::max(0, time_right - 44 - 24 - 4), title);
  if (model_.IsPrivate()) {
    const int ph = height() - title;
    aveg_->setGeometry(0, title, w, ph);
    // The bar floats over the panel's bottom edge while the mouse is over it.
    pnlBottom_->setParent(this);
    pnlBottom_->setGeometry(1, height() - bar, w - 2, bar);
    pnlBottom_->setVisible(hovered());
    pnlBottom_->raise();
  } else {
    aveg_->setGeometry(0, title, w, height() - title - bar);
    pnlBottom_->setGeometry(0, height() - bar, w, bar);
    pnlBottom_->show();
  }
  imgVideoBack_->setGeometry(0, 0, aveg_->width(), aveg_->height());
  for (const auto& slot : model_.BarLayout(pnlBottom_->width(), bar, kButtonSize))
    button(slot.button)->move(slot.left, slot.top);
}

void AVRecvFrame::SetIsPrivate(bool Value) {
  model_.SetIsPrivate(Value);
  aveg_->SetVideoMode(1);
}

void AVRecvFrame::SetSetPanelPos(int AType) {
  model_.SetSetPanelPos(AType);
  if (AType == 0) resize(194, 188);
  if (AType == 1) resize(320, RecvMicFrameModel::kTitleHeight + 240 + model_.BarHeight());
}

void AVRecvFrame::SetViewStyle(int ATop) {
  const int h = model_.BarHeight() + 265;
  resize(320, h);
  const int pw = parentWidget() ? parentWidget()->width() : 320;
  move((pw - 320) / 2, ATop);
  layout_parts();
}

void AVRecvFrame::show_snapshot(const std::filesystem::path& folder, const std::filesystem::path& file) {
  if (fmSnapshot_ == nullptr) fmSnapshot_ = new SnapshotWindow(opener_, this);
  fmSnapshot_->FilePath = folder;
  fmSnapshot_->BmpName = file;
  if (modal_)
    fmSnapshot_->exec();
  else
    fmSnapshot_->show();
}

bool AVRecvFrame::eventFilter(QObject* o, QEvent* e) {
  const bool drag_source = o == pnlTop_ || o == imgVideoBack_ || o == aveg_ || o == lblNick_;
  if (drag_source && mouse_.Filter(this, o, e, model_.IsPrivate(), aveg_, [this] { model_.ClickUser(); }))
    return true;
  return QWidget::eventFilter(o, e);
}

}  // namespace av
