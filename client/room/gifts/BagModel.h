#pragma once

// The bag ("道具") without widgets: the receivers as one list of (id, nick)
// pairs, the presets, the texts for the kind shown, and what "赠送" sends.
// User-interface thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {
struct TGiftList;
}

namespace client::room {

inline constexpr int32_t kVoiceGift = 777;
inline constexpr int32_t kCashWawaGift = 888;
inline constexpr std::u16string_view kBagNoReceiver = u"请选择赠送人";

class BagModel {
 public:
  struct User {
    uint32_t id = 0;
    std::u16string nick;
    bool operator==(const User&) const = default;
  };
  struct Texts {
    std::u16string name;
    std::u16string price;
    std::u16string count;
  };
  struct Send {
    uint8_t kind = 0;  // 0 votes, 1 cash dolls
    uint32_t receiver_id = 0;
    int32_t count = 0;
    bool operator==(const Send&) const = default;
  };

  // The prices of 777 and 888 from the catalogue (0 when absent or none).
  explicit BagModel(const common::TGiftList* gifts);

  // A listed id is renamed (and selected only with `is_add`); an unlisted id
  // is appended, selected with `is_add`.
  void AddUser(uint32_t id, std::u16string_view nick, bool is_add);
  void DeleteUser(uint32_t id);
  void ClearView();
  void Select(int32_t index);

  const std::vector<User>& users() const { return users_; }
  int32_t selected() const { return selected_; }
  // The receiver combo's text: the selected nick, or "请选择赠送人".
  std::u16string ReceiverText() const;

  void SetInfo(uint8_t kind);
  void SetVoiceInfo(int32_t count);
  uint8_t kind() const { return kind_; }
  Texts texts() const { return texts_; }

  // The presets' captions ("9(长久)" ...) and their bare numbers.
  static std::span<const std::u16string_view> PresetCaptions();
  static std::optional<int32_t> PresetNumber(std::u16string_view caption);

  // "赠送": the selected receiver and the quantity text (trimmed; 0 when not
  // a number); nothing unless both are there, above 0.
  std::optional<Send> DecideSend(std::u16string_view quantity_text) const;

 private:
  std::vector<User> users_;
  int32_t selected_ = -1;
  uint8_t kind_ = 0;
  int32_t voice_count_ = 0;
  int64_t voice_price_ = 0;
  int32_t wawa_count_ = 0;
  int64_t wawa_price_ = 0;
  Texts texts_;
};

}  // namespace client::room
