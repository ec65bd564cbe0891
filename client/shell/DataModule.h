#pragma once

// The pictures the room window shows by index (mic states, online states,
// the no-speaking mark, user group, manager, special, week-star and consume
// level badges; the badges are GIFs with all their frames). A missing file
// leaves an empty picture in its place, so an index always names the same
// picture.

#include <QImage>
#include <filesystem>
#include <vector>

#include "client/widgets/FrameList.h"

namespace client {

class TGlobalSetting;

class TgDataModule {
 public:
  explicit TgDataModule(const TGlobalSetting& settings);
  ~TgDataModule();
  TgDataModule(const TgDataModule&) = delete;
  TgDataModule& operator=(const TgDataModule&) = delete;

  // Loads the room pictures (after freeing what an earlier call loaded).
  void LoadRoomRes();
  // Frees them; nothing when they are not loaded.
  void FreeRoomRes();
  bool RoomInited() const { return FRoomInited; }

  const std::vector<QImage>& psMicState() const { return mic_state_; }          // 0..5
  const std::vector<QImage>& psOnline() const { return online_; }               // 0..3
  const std::vector<QImage>& psCanSay() const { return can_say_; }              // 1 picture
  const FrameList& FUserGroupGifList() const { return user_group_; }       // u_0..u_15
  const FrameList& FMngLevelGiftList() const { return mng_level_; }        // m_0..m_27
  const FrameList& FSpecialLevelGiftList() const { return special_level_; }  // s_0..s_20
  const FrameList& FWeekStarGifList() const { return week_star_; }         // w_1..w_3
  const FrameList& FConsumeLevelGifList() const { return consume_level_; }   // consume0..6

 private:
  std::filesystem::path mic_path_, tip_path_, level_path_;
  bool FRoomInited = false;
  std::vector<QImage> mic_state_, online_, can_say_;
  FrameList user_group_, mng_level_, special_level_, week_star_, consume_level_;
};

}  // namespace client
