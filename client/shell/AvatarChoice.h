#pragma once

// The avatar picker's rules, without widgets: which group the choice
// belongs to, and whether the user's level may use it.

#include <cstdint>
#include <string>

namespace client {

class AvatarChoice {
 public:
  static constexpr uint8_t kVipLevel = 4;    // VIP avatars from VIP 1 on
  static constexpr uint8_t kNobleLevel = 9;  // noble avatars from this level on

  // Opened with the face shown now (-1: none) and the user's level.
  AvatarChoice(int32_t face_index, uint8_t user_level)
      : face_(face_index), chosen_(face_index), level_(user_level) {}

  // A pick in the page of `tab` (0 basic, 1 VIP, 2 noble): the group is the
  // tab's, whatever tab is shown later.
  void Pick(int tab, int32_t face_id) {
    group_ = tab;
    face_ = face_id;
    chosen_ = face_id;
  }

  struct Answer {
    enum Kind : uint8_t { Close, Refused, Chosen } kind = Close;
    std::u16string message;  // Refused: the message box's text
    int32_t face = -1;       // Chosen: the face id for the callback
  };
  // "确定": nothing chosen closes; a group above the level is refused (the
  // dialog stays); else the chosen face.
  Answer Confirm() const;

  int Group() const { return group_; }
  int32_t Face() const { return face_; }
  int32_t Chosen() const { return chosen_; }

 private:
  int group_ = 0;
  int32_t face_;
  int32_t chosen_;
  uint8_t level_;
};

}  // namespace client
