#pragma once

// "个人设置": the user's settings dialog. The profile and the password leave
// through the hall's events (the hall sends them to the engine); the other
// settings go straight to the per-user configuration store. Created once by
// the hall and reused.

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "platform/Slot.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace common {
class TUserConfigManager;
}

namespace client {

class HallBrowser;
class IAVSet;
class TMsgEditManager;
class VolumeTrackBar;

struct OptionsPorts {
  platform::Slot<common::TUserConfigManager>* config = nullptr;
  std::shared_ptr<TMsgEditManager> templates;
  std::filesystem::path location_file;  // the location list (plain XML)
  std::filesystem::path face_folder;
  std::filesystem::path level_folder;
  // The volume interface (empty slot: the sliders do nothing).
  platform::Slot<IAVSet>* avset = nullptr;
  // The hall's events.
  std::function<void(const common::TUserPerfile&)> set_profile;
  std::function<void(const std::u16string& old_hash, const std::u16string& new_hash)> change_pass;
  std::function<void(int32_t count)> set_gift_count;
  // The avatar picker: the chosen face id, or nothing.
  std::function<std::optional<uint32_t>(int32_t face, uint8_t level)> pick_avatar;
  // The capture devices' names (audio: the sound library's inputs; video:
  // the cameras); empty lists when there are none.
  std::function<std::vector<std::u16string>()> audio_inputs;
  std::function<std::vector<std::u16string>()> video_inputs;
  // Starts the camera of that index for the preview: each picture (320 x 240,
  // 24-bit BGR, rows bottom-up) goes to `picture` on the capture's thread
  // until the handle is let go (which joins that thread). Null: no preview.
  std::function<std::shared_ptr<void>(int32_t index,
                                      std::function<void(const uint8_t* bgr, uint32_t size)> picture)>
      open_preview;
  // The template editor for a kind; empty: "编辑" is not offered.
  std::function<void(common::TMsgEditType kind)> edit_templates;
  // "更多音量控制": the system's volume program; empty: not offered.
  std::function<void()> open_volume_control;
  std::function<void(const std::u16string& address)> open_external;
  // Message boxes (caption "信息提示"); tests record them.
  std::function<void(const QString& text)> message;
};

class OptionsDialog final : public QDialog {
 public:
  explicit OptionsDialog(OptionsPorts ports, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  // Id and password hash; years, locations, display options, automatic
  // login, gift mode and alert amount from the stores.
  void InitData(uint32_t user_id, const std::u16string& pass_hash);
  void SetHallInfo(const common::TUserInHallInfo& info) { hall_ = info; }
  void SetUserInfo(uint32_t user_id, const QString& name, uint8_t level);
  void SetUserPerFile(const common::TUserPerfile& profile);
  void SetGiftCount(int32_t count) { gift_count_ = count; }

  // The buttons' work (tests call them too).
  void SaveProfile();
  void ChangePassword();
  void ApplyRoomSettings();
  void ChangeAvatar();

  // Pages and controls.
  QTabWidget* tabs() const { return tabs_; }
  QLineEdit* edtNickName() const { return edtNickName_; }
  QPlainTextEdit* mmMood() const { return mmMood_; }
  QLineEdit* edtAge() const { return edtAge_; }
  QComboBox* cbYear() const { return cbYear_; }
  QComboBox* cbMonth() const { return cbMonth_; }
  QComboBox* cbDay() const { return cbDay_; }
  QComboBox* cbCountry() const { return cbCountry_; }
  QComboBox* cbProvince() const { return cbProvince_; }
  QComboBox* cbCity() const { return cbCity_; }
  QLineEdit* edtOldPass() const { return edtOldPass_; }
  QLineEdit* edtNewPass() const { return edtNewPass_; }
  QLineEdit* edtConfirm() const { return edtConfirm_; }
  QCheckBox* displayBox(int i) const { return display_[static_cast<size_t>(i)]; }
  QCheckBox* cbAutoLogin() const { return cbAutoLogin_; }
  QCheckBox* cbStartUp() const { return cbStartUp_; }
  QRadioButton* giftRadio(int i) const { return gift_radios_[static_cast<size_t>(i)]; }
  QLineEdit* edtGiftValue() const { return edtGiftValue_; }
  QComboBox* cbAudioInput() const { return cbAudioInput_; }
  QComboBox* cbVideoInput() const { return cbVideoInput_; }
  QPushButton* btnPreview() const { return btnPreview_; }
  QLabel* imgPreview() const { return imgPreview_; }
  bool previewing() const { return preview_ != nullptr; }
  VolumeTrackBar* sldMic() const { return sldMic_; }
  VolumeTrackBar* sldMaster() const { return sldMaster_; }
  QLabel* lblName() const { return lblName_; }
  QLabel* lblAccount() const { return lblAccount_; }
  HallBrowser* wbCar() const { return wbCar_; }
  uint32_t FaceTag() const { return face_tag_; }

 protected:
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void build();
  QWidget* buildProfilePage();
  QWidget* buildRepliesPage();
  QWidget* buildPasswordPage();
  QWidget* buildGuardPage();
  QWidget* buildAudioPage();
  QWidget* buildVideoPage();
  QWidget* buildDisplayPage();
  QWidget* buildPreferencesPage();
  void LoadReplies();
  void RefreshAudio();
  void RefreshVideo();
  void DateChanged();
  void CountryChanged();
  void ProvinceChanged();
  void ShowFace(uint32_t face);
  void Say(const QString& text);
  // A save that failed is told (the choice still holds for this run).
  void TellUnsaved(bool saved, bool device);
  template <typename Fn>
  void WithConfig(Fn&& fn);

  OptionsPorts ports_;
  uint32_t user_id_ = 0;
  std::u16string pass_hash_;
  common::TUserInHallInfo hall_{};
  common::TUserPerfile profile_;
  int32_t gift_count_ = 1;
  uint32_t face_tag_ = 0;
  bool filling_ = false;
  QPoint drag_from_;

  QTabWidget* tabs_ = nullptr;
  QWidget* pnlHeader_ = nullptr;
  QLabel* lblName_ = nullptr;
  QLabel* lblAccount_ = nullptr;
  QLabel* imgLevel_ = nullptr;
  QLabel* imgFace_ = nullptr;
  QLineEdit* edtNickName_ = nullptr;
  QPlainTextEdit* mmMood_ = nullptr;
  QComboBox* cbSex_ = nullptr;
  QComboBox* cbAnimal_ = nullptr;
  QLineEdit* edtAge_ = nullptr;
  QComboBox* cbYear_ = nullptr;
  QComboBox* cbMonth_ = nullptr;
  QComboBox* cbDay_ = nullptr;
  QComboBox* cbCountry_ = nullptr;
  QComboBox* cbProvince_ = nullptr;
  QComboBox* cbCity_ = nullptr;
  QComboBox* cbStar_ = nullptr;
  QComboBox* cbBlood_ = nullptr;
  QPlainTextEdit* mmIntro_ = nullptr;
  QCheckBox* cbAutoReply_ = nullptr;
  QListWidget* lstAutoReply_ = nullptr;
  QListWidget* lstQuickReply_ = nullptr;
  std::vector<std::u16string> auto_reply_ids_;
  QLineEdit* edtOldPass_ = nullptr;
  QLineEdit* edtNewPass_ = nullptr;
  QLineEdit* edtConfirm_ = nullptr;
  std::vector<QCheckBox*> display_;
  QCheckBox* cbAutoLogin_ = nullptr;
  QCheckBox* cbStartUp_ = nullptr;
  std::vector<QRadioButton*> gift_radios_;
  QLineEdit* edtGiftValue_ = nullptr;
  QWidget* pgPreferences_ = nullptr;
  QComboBox* cbAudioInput_ = nullptr;
  QComboBox* cbVideoInput_ = nullptr;
  QPushButton* btnPreview_ = nullptr;
  QPushButton* btnVideoSetting_ = nullptr;
  QLabel* imgPreview_ = nullptr;
  // The running preview, and the latest picture handed over from its thread.
  std::shared_ptr<void> preview_;
  struct PreviewPicture;
  std::shared_ptr<PreviewPicture> picture_;
  void StartPreview();
  void StopPreview();
  VolumeTrackBar* sldMic_ = nullptr;
  VolumeTrackBar* sldMaster_ = nullptr;
  HallBrowser* wbCar_ = nullptr;
};

}  // namespace client
