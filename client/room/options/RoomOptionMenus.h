#pragma once

// The room's options menu and clear-views menu over RoomOptionRules, the
// lecturer panel of the room header, and the room options port the
// controller asks (automatic welcome, saving the configurations, the
// lecturer).

#include <QPoint>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>

#include "client/room/RoomPorts.h"
#include "client/room/options/RoomOptionRules.h"

class QAction;
class QLabel;
class QMenu;

namespace client {
struct TLectureJSON;
}

namespace client::room {

// The lecturer on mic 1: photo, nickname, id and introduction.
class LecturePanel final : public QWidget {
 public:
  static constexpr int kPhotoSide = 52;

  // `mic_folder`: where "DefLecture.png" is.
  explicit LecturePanel(std::filesystem::path mic_folder, QWidget* parent = nullptr);

  void ClearLecture();
  void ShowLectureInfo(std::u16string_view nick, uint32_t user_id, std::u16string_view mainly_content);
  void ShowLecturePhoto(const std::filesystem::path& file);

  QLabel* imgPhoto() const { return photo_; }
  QLabel* lblNickName() const { return nick_; }
  QLabel* lblID() const { return id_; }
  QLabel* lblJob() const { return job_; }

 private:
  std::filesystem::path mic_folder_;
  QLabel* photo_;
  QLabel* nick_;
  QLabel* id_;
  QLabel* job_;
};

class RoomOptionMenus final : public RoomOptions {
 public:
  struct Deps {
    RoomOptionRules::Ports rules;
    QWidget* menu_parent = nullptr;
    LecturePanel* lecture = nullptr;
    // The lecturer shown now (its local picture for 2032).
    std::function<std::filesystem::path()> lecture_photo;
  };
  explicit RoomOptionMenus(Deps deps);

  // The marks from the stored configuration (when the room shows).
  void LoadMarks() { rules_.LoadMarks(); }
  // Pops the options menu at (cursor x − 160, y + 1), the clear menu at the
  // cursor.
  void PopupOptions(QPoint cursor);
  void PopupClear(QPoint cursor);
  QMenu* ppCustomSetting() const { return options_; }
  QMenu* pmClearHtml() const { return clear_; }
  QAction* Action(RoomOption option) const;
  RoomOptionRules& rules() { return rules_; }

  // RoomOptions
  bool EnableScroll() const override { return rules_.EnableScroll(); }
  bool EnableClear() const override { return rules_.EnableClear(); }
  AutoWelcome AutoWelcomeSetting() const override;
  void ClearLecturer() override;
  void SaveConfigs() override;
  void LoadLectureImg() override;

 private:
  void Marks();

  Deps deps_;
  RoomOptionRules rules_;
  QMenu* options_;
  QMenu* clear_;
  std::map<RoomOption, QAction*> actions_;
};

}  // namespace client::room
