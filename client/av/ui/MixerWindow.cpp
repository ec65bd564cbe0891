#include "client/av/ui/MixerWindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>

#include "client/base/DailyLog.h"
#include "client/widgets/MsgDlg.h"
#include "platform/Settings.h"

namespace client::av {

namespace {

constexpr int kClientWidth = 312;
constexpr int kClientHeight = 338;
constexpr int kLabelWidth = 52;
constexpr int kSliderWidth = 190;

QFont window_font() {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  return font;
}

}  // namespace

MixerWindow::MixerWindow(MixerWindowOptions options, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      rules_(options.branch),
      options_(std::move(options)),
      FHelper(options_.library_folder) {
  static const bool fonts_mapped = (InstallFontSubstitutions(), true);
  (void)fonts_mapped;
  if (!options_.start_process) options_.start_process = [](const auto& argv) { return platform::start_reaped(argv); };
  if (!options_.log) options_.log = [](std::string_view line) { WriteDailyLog(line); };
  if (!options_.search_path) {
    options_.search_path = [] {
      const char* path = std::getenv("PATH");
      return std::string(path != nullptr ? path : "");
    };
  }
  if (options_.avset) {
    FPIAVSet = options_.avset;
  } else if (FHelper.CreateInstance()) {
    FPIAVSet = FHelper.GetInterface().load();
  }

  setWindowTitle(QStringLiteral("混音设置"));
  setFont(window_font());
  setFixedSize(kClientWidth, kClientHeight);

  crbMic = new QRadioButton(QStringLiteral("麦克风"), this);
  crbHunYing = new QRadioButton(QStringLiteral("混音"), this);
  crbMic->setChecked(true);
  auto* sources = new QHBoxLayout;
  sources->addSpacing(8);
  sources->addWidget(crbMic);
  sources->addSpacing(24);
  sources->addWidget(crbHunYing);
  sources->addStretch(1);

  // Each slider sits in a small panel with its label.
  auto slider_row = [this](MixerSlider which, const QString& caption) {
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(caption, panel);
    label->setFixedWidth(kLabelWidth);
    auto* slider = new VolumeTrackBar(panel);
    slider->resize(kSliderWidth, slider->height());
    slider->setMinimumWidth(kSliderWidth);
    slider->SetToolTip(caption);
    row->addWidget(label);
    row->addWidget(slider, 1);
    sliders_[static_cast<size_t>(which)] = slider;
    connect(slider, &VolumeTrackBar::changed, this, [this, which] { slider_changed(which); });
    return panel;
  };

  auto* playback = new QGroupBox(QStringLiteral("播放源控制"), this);
  auto* playback_rows = new QVBoxLayout(playback);
  playback_rows->addWidget(slider_row(MixerSlider::Master, QStringLiteral("总音量")));
  playback_rows->addWidget(slider_row(MixerSlider::Wave, QStringLiteral("伴奏")));
  playback_rows->addWidget(slider_row(MixerSlider::MicOut, QStringLiteral("麦克风")));

  auto* recording = new QGroupBox(QStringLiteral("录音源控制"), this);
  auto* recording_rows = new QVBoxLayout(recording);
  recording_rows->addWidget(slider_row(MixerSlider::Stereo, QStringLiteral("混音")));
  recording_rows->addWidget(slider_row(MixerSlider::MicIn, QStringLiteral("麦克风")));

  bsSkinButton1 = new QPushButton(QStringLiteral("更多设置"), this);
  btn1 = new QPushButton(QStringLiteral("退出"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bsSkinButton1);
  buttons->addSpacing(12);
  buttons->addWidget(btn1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 12);
  layout->addLayout(sources);
  layout->addSpacing(4);
  layout->addWidget(playback);
  layout->addWidget(recording);
  layout->addStretch(1);
  layout->addLayout(buttons);

  for (VolumeTrackBar* slider : sliders_) slider->SetMaxValue(rules_.SliderMaximum());

  connect(crbMic, &QRadioButton::clicked, this, [this](bool checked) {
    if (checked) source_clicked(false);
  });
  connect(crbHunYing, &QRadioButton::clicked, this, [this](bool checked) {
    if (checked) source_clicked(true);
  });
  connect(bsSkinButton1, &QPushButton::clicked, this, [this] { start_volume_control(); });
  connect(btn1, &QPushButton::clicked, this, &QWidget::hide);
}

MixerWindow::~MixerWindow() {
  FPIAVSet = nullptr;
  FHelper.CloseInstance();
}

void MixerWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!centred_) {
    centred_ = true;
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QRect area = over != nullptr ? over->frameGeometry()
                                       : (screen() != nullptr ? screen()->availableGeometry() : QRect());
    if (area.isValid()) move(area.center() - rect().center());
  }
  load_values();
  bShowOK = true;
}

void MixerWindow::load_values() {
  loading_ = true;
  for (VolumeTrackBar* slider : sliders_) slider->SetMaxValue(rules_.SliderMaximum());
  if (FPIAVSet) {
    const MixerValues values = rules_.ReadShow(*FPIAVSet);
    for (int i = 0; i < kMixerSliders; ++i) sliders_[static_cast<size_t>(i)]->SetValue(values[static_cast<size_t>(i)]);
  }
  int32_t stored = kMicSourceIndex;
  if (options_.store != nullptr) {
    if (auto store = options_.store->load()) stored = store->AudioDevIndex();
  }
  const bool mix = MixerRules::MixCheckedAtShow(stored);
  crbHunYing->setChecked(mix);
  crbMic->setChecked(!mix);
  loading_ = false;
}

void MixerWindow::slider_changed(MixerSlider slider) {
  if (loading_ || !FPIAVSet) return;
  rules_.WriteSlider(*FPIAVSet, slider, Slider(slider)->Value());
}

void MixerWindow::source_clicked(bool mix) {
  if (!bShowOK) return;
  std::shared_ptr<common::TUserConfigManager> store;
  if (options_.store != nullptr) store = options_.store->load();
  rules_.ApplySource(mix, FPIAVSet.get(), store.get(), FUserID, OnCallBackSetAudio);
}

void MixerWindow::start_volume_control() {
  const std::string name = platform::settings()->string("Mixer", "VolumeControl");
  const auto program = FindOnPath(name, options_.search_path());
  if (!program) {
    options_.log("Mixer: the volume control \"" + name + "\" was not found on PATH");
    return;
  }
  const platform::StartedProcess started = options_.start_process({program->string()});
  if (started.pid <= 0) options_.log("Mixer: the volume control \"" + program->string() + "\" did not start");
}

}  // namespace client::av
