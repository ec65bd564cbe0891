/*
 * Builds the mixer dialog, its icon and its about box, with positions laid out in dialog units
 * that scale with the font. Moving a slider leads through apply_all to MixtuneCore::ApplyAll with
 * all five positions, and clicking a radio button leads to ApplyMode. The constructor creates the
 * widgets, loads the stored state into them and clears loading_ last, because apply_all does
 * nothing while that flag is set.
 */
#include "tools/mixtune/MixtuneDialog.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace mixtune {

namespace {

constexpr int kDialogUnitsWide = 183;
constexpr int kDialogUnitsHigh = 209;
// Dialog units from one trackbar row to the next.
constexpr int kRowPitch = 22;

QFont dialog_font() {
  QFont font(QStringLiteral("宋体"));
  font.setPointSize(9);
  return font;
}

// Dialog units of the dialog's font: x by a quarter of the average letter
// width, y by an eighth of the line height.
struct DialogUnits {
  double x;
  double y;
  // The 52 letters give the average width. With x = 1.5 and y = 2, rect(14, 8, 60, 12) becomes 21,
  // 16, 90, 24 in pixels.
  explicit DialogUnits(const QFont& font) {
    const QFontMetricsF fm(font);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    x = fm.horizontalAdvance(letters) / letters.size() / 4.0;
    y = fm.height() / 8.0;
  }
  QRect rect(int left, int top, int width, int height) const {
    return QRect(qRound(left * x), qRound(top * y), qRound(width * x), qRound(height * y));
  }
};

void draw_icon(QPainter& p, int side) {
  p.setRenderHint(QPainter::Antialiasing);
  // All shapes are given on a 32 by 32 grid and scaled to the wanted side; 48 pixels gives a
  // factor of 1.5.
  const double s = side / 32.0;
  p.scale(s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2f, 0x8f, 0xd8));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  // Three faders with their knobs at different heights.
  p.setBrush(QColor(0xe8, 0xf2, 0xfb));
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(7.5 + i * 7.5, 6, 2, 20));
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(0x1b, 0x4f, 0x7a), 1));
  const double knobs[3] = {17, 9, 21};
  // Each knob is 7 wide and starts 2.5 left of its 2-wide fader, so both share a centre: 8.5 for
  // the first.
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(5 + i * 7.5, knobs[i] - 2, 7, 4), 1, 1);
}

}  // namespace

QIcon MixtuneIcon() {
  QIcon icon;
  for (int side : {16, 32, 48}) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw_icon(p, side);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于 Mixtune"));
  setFont(dialog_font());
  auto* icon = new QLabel(this);
  icon->setPixmap(MixtuneIcon().pixmap(32, 32));
  auto* text = new QLabel(QStringLiteral("Mixtune 1.0 版"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addSpacing(12);
  row->addWidget(text, 1);
  row->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  // The row is created without a parent and gets its owner here.
  layout->addLayout(row);
  layout->setContentsMargins(14, 14, 14, 14);
}

QSize MixtuneDialog::DialogSize(const QFont& font) {
  const DialogUnits du(font);
  return QSize(qRound(kDialogUnitsWide * du.x), qRound(kDialogUnitsHigh * du.y));
}

MixtuneDialog::MixtuneDialog(MixtuneCore& core, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      core_(core) {
  setWindowTitle(QStringLiteral("音频调节"));
  setWindowIcon(MixtuneIcon());
  setFont(dialog_font());
  // The font must be set before this, since the units and the fixed size are measured from it.
  const DialogUnits du(font());
  setFixedSize(DialogSize(font()));

  mix_ = new QRadioButton(QStringLiteral("混音"), this);
  mix_->setGeometry(du.rect(14, 8, 60, 12));
  mic_ = new QRadioButton(QStringLiteral("麦克风"), this);
  mic_->setGeometry(du.rect(96, 8, 70, 12));
  mix_->setAutoExclusive(true);
  mic_->setAutoExclusive(true);

  auto add_group = [&](const QString& title, int top, int rows) {
    auto* group = new QGroupBox(title, this);
    // A group is 12 units plus 22 per row: three rows from 26 end at 104, two rows from 112 end at
    // 168, above the buttons at 186.
    group->setGeometry(du.rect(7, top, 169, 12 + rows * kRowPitch));
    return group;
  };
  // Label and slider are children of the dialog, not of the group, so their tops are worked out
  // from the group's geometry, which must already be set. Row 2's slider sits 12 + 2 * 22 = 56
  // units below the group's top.
  auto add_track = [&](QGroupBox* group, Track track, const QString& caption, int row) {
    const QRect g = group->geometry();
    auto* label = new QLabel(caption, this);
    const QRect l = du.rect(14, 0, 46, 10);
    label->setGeometry(l.left(), g.top() + qRound((14 + row * kRowPitch) * du.y), l.width(), l.height());
    auto* slider = new QSlider(Qt::Horizontal, this);
    // The same scale on which AlsaMixerDevices presents volumes, so positions pass through
    // unconverted.
    slider->setRange(0, 65535);
    const QRect s = du.rect(62, 0, 108, 14);
    slider->setGeometry(s.left(), g.top() + qRound((12 + row * kRowPitch) * du.y), s.width(), s.height());
    sliders_[static_cast<size_t>(track)] = slider;
    // valueChanged also fires for setValue in code, which is why apply_all checks loading_.
    connect(slider, &QSlider::valueChanged, this, [this] { apply_all(); });
  };

  QGroupBox* playback = add_group(QStringLiteral("播放源控制"), 26, 3);
  add_track(playback, Track::Master, QStringLiteral("总音量"), 0);
  add_track(playback, Track::Accompaniment, QStringLiteral("伴奏"), 1);
  add_track(playback, Track::MicPlayback, QStringLiteral("麦克风"), 2);
  QGroupBox* recording = add_group(QStringLiteral("录音源控制"), 112, 2);
  add_track(recording, Track::StereoMix, QStringLiteral("立体声混音"), 0);
  add_track(recording, Track::MicRecording, QStringLiteral("麦克风"), 1);

  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setGeometry(du.rect(36, 186, 50, 14));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setGeometry(du.rect(98, 186, 50, 14));
  // Slider moves and mode clicks take effect at once, so both buttons just close the dialog and
  // neither undoes anything.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // clicked comes from the user and not from setChecked, so checking a button during loading
  // doesn't apply the mode a second time.
  connect(mix_, &QRadioButton::clicked, this, [this] { core_.ApplyMode(kStereoMixMode); });
  connect(mic_, &QRadioButton::clicked, this, [this] { core_.ApplyMode(kMicrophoneMode); });

  // The dialog's start: the mode, the positions, then the mode applied.
  const int mode = core_.StoredMode();
  const Positions positions = core_.ReadPositions();
  for (int i = 0; i < kTracks; ++i) sliders_[static_cast<size_t>(i)]->setValue(static_cast<int>(positions[static_cast<size_t>(i)]));
  // Any other stored number leaves both buttons unchecked and the mixers and settings file
  // untouched until the user picks a mode.
  if (mode == kStereoMixMode || mode == kMicrophoneMode) {
    mix_->setChecked(mode == kStereoMixMode);
    mic_->setChecked(mode == kMicrophoneMode);
    core_.ApplyMode(mode);
  }
  // All five sliders exist and hold their loaded values by now, so a move from here on may write
  // them all.
  loading_ = false;
}

// Sends every position, not just the one that moved. A slider whose line is missing does no harm,
// as the core skips it.
void MixtuneDialog::apply_all() {
  if (loading_) return;
  Positions positions{};
  for (int i = 0; i < kTracks; ++i) positions[static_cast<size_t>(i)] = sliders_[static_cast<size_t>(i)]->value();
  core_.ApplyAll(positions);
}

void MixtuneDialog::ShowAbout() {
  AboutBox about(this);
  about.exec();
}

void MixtuneDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addSeparator();
  menu.addAction(QStringLiteral("关于 Mixtune(&A)..."), this, [this] { ShowAbout(); });
  menu.exec(event->globalPos());
}

}  // namespace mixtune
