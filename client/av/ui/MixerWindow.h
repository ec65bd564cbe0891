#pragma once

// The mixer window ("混音设置"): five volume sliders and the choice of
// recording source, applied through the volume library (libTunedeck.so)
// and kept in the per-user store. Stays on top, centred on the window that
// opens it. The room creates it once and shows it again on later uses.
//
// Only the user's clicks on the source buttons act, and only once the
// window has shown: the checks made while it loads, and any later show,
// store nothing. Slider changes made while a show loads the values write
// nothing back either (a write-back through the library's scaling could
// shift the system volume at every show).

#include <QDialog>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/av/core/MixerRules.h"
#include "client/base/AVSetHelper.h"
#include "client/widgets/VolumeTrackBar.h"
#include "common/UserConfigStore.h"
#include "platform/Process.h"
#include "platform/Slot.h"

class QPushButton;
class QRadioButton;

namespace client::av {

struct MixerWindowOptions {
  MixerBranch branch = MixerBranch::SixAndLater;
  // The per-user store the source choice goes to (the global settings'
  // gUserConfigManager); none: nothing is stored.
  platform::Slot<common::TUserConfigManager>* store = nullptr;
  // Where libTunedeck.so is looked for (empty: the program folder).
  std::filesystem::path library_folder;
  // In place of the library's interface (tests); null: the library's.
  platform::RefPtr<IAVSet> avset;
  // Starts the system volume control (default platform::start_process).
  std::function<platform::StartedProcess(const std::vector<std::string>&)> start_process;
  // A daily-log line (default WriteDailyLog).
  std::function<void(std::string_view)> log;
  // The search path for the volume control (default $PATH).
  std::function<std::string()> search_path;
};

class MixerWindow : public QDialog {
 public:
  explicit MixerWindow(MixerWindowOptions options, QWidget* parent = nullptr);
  ~MixerWindow() override;

  // Set by the room: whose store entry the source choice goes to, and who
  // hears of it (the room hands the index to its send frame).
  uint32_t FUserID = 0;
  std::function<void(int32_t nIndex)> OnCallBackSetAudio;

  bool ShowOK() const { return bShowOK; }
  const MixerRules& Rules() const { return rules_; }

  VolumeTrackBar* Slider(MixerSlider slider) const { return sliders_[static_cast<size_t>(slider)]; }
  QRadioButton* MicButton() const { return crbMic; }
  QRadioButton* MixButton() const { return crbHunYing; }
  QPushButton* MoreButton() const { return bsSkinButton1; }
  QPushButton* ExitButton() const { return btn1; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void load_values();
  void slider_changed(MixerSlider slider);
  void source_clicked(bool mix);
  void start_volume_control();

  MixerRules rules_;
  MixerWindowOptions options_;
  TAVSetHelper FHelper;
  platform::RefPtr<IAVSet> FPIAVSet;  // null: no volume library
  bool bShowOK = false;
  bool loading_ = false;
  bool centred_ = false;

  QRadioButton* crbMic;
  QRadioButton* crbHunYing;
  std::array<VolumeTrackBar*, kMixerSliders> sliders_{};
  QPushButton* bsSkinButton1;
  QPushButton* btn1;
};

using TfrmMixerWin7 = MixerWindow;

}  // namespace client::av
