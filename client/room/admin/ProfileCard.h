#pragma once

// The profile card ("个人资料-" + nickname): a member's avatar, nickname,
// account, level picture, mood and personal details, and at the bottom the
// address line with a copy icon. Made on first use by the room's windows,
// filled from a copy of the profile, closed by Esc or when another window
// takes the focus.

#include <QDialog>
#include <filesystem>

#include "client/room/admin/ProfileCardText.h"

class QLabel;
class QMovie;

namespace client::room::admin {

// A label that reports a click (the copy icon).
class ClickLabel;

class ProfileCard final : public QDialog {
 public:
  // `face_dir`: the avatar folder; `level_dir`: the level pictures.
  ProfileCard(std::filesystem::path face_dir, std::filesystem::path level_dir, QWidget* parent = nullptr);

  // Fills every text and picture from the profile (pictures reset first, so
  // a missing one is empty rather than the previous member's).
  void ShowUserInfo(const common::TUserPerfile& profile, uint8_t user_level, uint8_t consume_star);
  void ShowUserIPInfo(const QString& info);
  // The copy icon: the address line to the clipboard.
  void CopyAddress();

  QLabel* imgFace() const { return face_; }
  QLabel* lblUserName() const { return nick_; }
  QLabel* lblUserID() const { return id_; }
  QLabel* imgLevel() const { return level_; }
  QLabel* imgConsume() const { return consume_; }
  QLabel* lblMood() const { return mood_; }
  QLabel* lblSex() const { return sex_; }
  QLabel* lblAge() const { return age_; }
  QLabel* lblAnimal() const { return animal_; }
  QLabel* lblCollection() const { return constellation_; }
  QLabel* lblBloodtype() const { return blood_; }
  QLabel* lblBirthday() const { return birthday_; }
  QLabel* lblAddress() const { return location_; }
  QLabel* lblIP() const { return ip_; }
  QLabel* img8() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::filesystem::path face_dir_;
  std::filesystem::path level_dir_;
  QLabel* face_;
  QLabel* nick_;
  QLabel* id_;
  QLabel* level_;
  QLabel* consume_;
  QLabel* mood_;
  QLabel* sex_;
  QLabel* age_;
  QLabel* animal_;
  QLabel* constellation_;
  QLabel* blood_;
  QLabel* birthday_;
  QLabel* location_;
  QLabel* ip_;
  ClickLabel* copy_;
  QMovie* level_movie_ = nullptr;
  QMovie* consume_movie_ = nullptr;
};

}  // namespace client::room::admin
