#include "client/av/ui/AVSendFrame.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

#include "client/av/net/MediaSettings.h"
#include "client/base/DailyLog.h"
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
    {MicButton::Video, u"视"}, {MicButton::Audio, u"音"}, {MicButton::Zoom, u"缩"}, {MicButton::Record, u"录"}};

QString q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

AVSendFrame::AVSendFrame(QWidget* parent, AVPanelLogic::SendEngineFactory make_engine, const platform::Clock* clock)
    : MicFrameBase(parent),
      aveng_(new AVPanel(this, nullptr, std::move(make_engine))),
      model_(*aveng_, clock ? *clock : platform::system_clock(), avnet::MediaSettings::current().registration_token) {
  const TitleBar title = make_title_bar(16);
  pnlTop_ = title.panel;
  imgLevel_ = title.level;
  lblUserNick_ = title.nick;
  lblTime_ = title.time;
  lblWawa_ = new QLabel(q(u"娃娃数 6"), pnlTop_);
  lblWawa_->setTextFormat(Qt::PlainText);
  lblWawa_->hide();

  imgVideoBack_ = new QLabel(aveng_);
  imgVideoBack_->setScaledContents(true);

  pnlVideoBottom_ = new QWidget(this);
  pnlVideoBottom_->setAutoFillBackground(true);
  for (const auto& c : kCaptions) {
    buttons_[static_cast<size_t>(c.button)] = make_caption_button(pnlVideoBottom_, c.caption, kButtonSize);
  }
  auto on = [this](MicButton b, void (SendMicFrameModel::*fn)()) {
    button(b)->OnClick = [this, fn](client::TPNGButton*) { (model_.*fn)(); };
  };
  on(MicButton::Video, &SendMicFrameModel::ClickVideo);
  on(MicButton::Audio, &SendMicFrameModel::ClickAudio);
  on(MicButton::Zoom, &SendMicFrameModel::ClickZoom);
  on(MicButton::Record, &SendMicFrameModel::ClickRecord);

  model_.SetProgramFolder(platform::program_folder());
  model_.SetDocumentsFolder(platform::documents_folder());
  model_.OnChanged = [this] { sync(); };
  model_.Log = [](std::string_view line) { client::WriteDailyLog(line); };
  // The preview draws over the background on its own: the first picture
  // needs nothing of the frame.
  connect(aveng_, &AVPanel::OnVideoOutEvent, this, [] {}, Qt::QueuedConnection);
  connect(aveng_, &AVPanel::OnClick, this, [this] {
    if (!model_.IsPrivate()) model_.ClickUser();
  });
  connect(&countdown_, &QTimer::timeout, this, [this] { model_.TickCountdown(); });
  for (QWidget* w : {static_cast<QWidget*>(pnlTop_), static_cast<QWidget*>(imgVideoBack_),
                     static_cast<QWidget*>(lblUserNick_), static_cast<QWidget*>(aveng_)})
    w->installEventFilter(this);

  resize(SendMicFrameModel::kFrameWidth, model_.FrameHeight());
  hide();
  sync();
}

AVSendFrame::~AVSendFrame() {
  countdown_.stop();
  model_.OnChanged = nullptr;
}

void AVSendFrame::sync() {
  for (const auto& c : kCaptions) {
    const auto& s = model_.Button(c.button);
    auto* b = button(c.button);
    b->setVisible(s.visible);
    b->setEnabled(s.enabled);
    if (b->Down() != s.down) b->SetDown(s.down);
    b->setToolTip(q(s.hint));
  }
  lblUserNick_->setText(q(model_.NickText()));
  lblUserNick_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(model_.NickColor()).name()));
  lblTime_->setText(q(model_.TimeText()));
  lblTime_->setVisible(model_.TimeVisible() || model_.TimeText() == u"手动");
  lblWawa_->setText(q(model_.WawaText()));
  lblWawa_->setVisible(model_.WawaVisible());
  set_level_picture(imgLevel_, model_.LevelPicture());
  if (model_.Background() != backFile_) {
    backFile_ = model_.Background();
    imgVideoBack_->setPixmap(backFile_.empty() ? QPixmap() : QPixmap(q(backFile_)));
  }
  // Under the preview only until a picture shows: the panel paints the
  // closed picture and the bars itself.
  imgVideoBack_->setVisible(!backFile_.empty() && !model_.Active());
  layout_parts();
  update_timer();
}

void AVSendFrame::layout_parts() {
  const int w = width();
  const int title = SendMicFrameModel::kTitleHeight;
  const int bar = model_.BarHeight();
  pnlTop_->setGeometry(0, 0, w, title);
  lblWawa_->setGeometry(w - 4 - 70, 0, 70, title);
  const int time_right = lblWawa_->isVisible() ? lblWawa_->x() - 4 : w - 4;
  lblTime_->setGeometry(time_right - 44, 0, 44, title);
  lblUserNick_->setGeometry(24, 0, std::max(0, time_right - 44 - 24 - 4), title);
  if (model_.IsPrivate()) {
    aveng_->setGeometry(0, title, w, height() - title);
    // The bar floats over the panel's bottom edge while the mouse is over it.
    pnlVideoBottom_->setGeometry(1, height() - bar, w - 2, bar);
    pnlVideoBottom_->setVisible(hovered());
    pnlVideoBottom_->raise();
  } else {
    aveng_->setGeometry(0, title, w, height() - title - bar);
    pnlVideoBottom_->setGeometry(0, height() - bar, w, bar);
    pnlVideoBottom_->show();
  }
  imgVideoBack_->setGeometry(0, 0, aveng_->width(), aveng_->height());
  // The four buttons side by side, centred, a pixel apart.
  const int count = static_cast<int>(std::size(kCaptions));
  const int total = count * kButtonSize + (count - 1);
  int left = (pnlVideoBottom_->width() - total) / 2;
  for (const auto& c : kCaptions) {
    button(c.button)->move(left, (bar - kButtonSize) / 2);
    left += kButtonSize + 1;
  }
}

void AVSendFrame::SetIsPrivate(bool Value) {
  model_.SetIsPrivate(Value);
  layout_parts();
}

void AVSendFrame::SetViewStyle(int ALeft, int ATop) {
  move(ALeft, ATop);
  resize(SendMicFrameModel::kFrameWidth, model_.FrameHeight());
  layout_parts();
}

bool AVSendFrame::eventFilter(QObject* o, QEvent* e) {
  if (mouse_.Filter(this, o, e, model_.IsPrivate(), aveng_, [this] { model_.ClickUser(); })) return true;
  return QWidget::eventFilter(o, e);
}

}  // namespace av
