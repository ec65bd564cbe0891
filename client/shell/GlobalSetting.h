#pragma once

// The client's shared state: every folder and file under the program
// folder, the per-user data folder, the per-user managers made after login,
// the two main windows (as message targets), the registered broadcast
// message of the screen effects, and the HTTP JSON lookups of the room.
// Made once by the start-up block before any window.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/AppList.h"
#include "client/base/AuthorityManager.h"
#include "client/base/ClientConfig.h"
#include "client/base/FaceList.h"
#include "client/base/MessageTemplates.h"
#include "client/base/ResourcePictureSource.h"
#include "client/base/SealList.h"
#include "client/shell/DownloadLoader.h"
#include "client/shell/DownloadMissions.h"
#include "client/shell/HttpJson.h"
#include "common/GiftList.h"
#include "common/LevelList.h"
#include "client/base/IniFile.h"  // ReadTextLines
#include "common/UserConfigStore.h"
#include "platform/Messages.h"
#include "platform/Slot.h"

namespace client {

struct TLectureJSON {
  uint32_t UserID = 0;
  std::u16string NickName;
  std::u16string PhotoName;
  std::u16string PhotoURL;
  int32_t UserGroup = 0;
  std::u16string UserJob;
  std::u16string MainlyContent;
  std::u16string LocalImg;
  bool operator==(const TLectureJSON&) const = default;
};

struct TLiveTransRoomInfo {
  uint32_t TransRoomID = 0;
  std::u16string RoomName;
  bool State = false;
  bool operator==(const TLiveTransRoomInfo&) const = default;
};

struct TGetTransRoomInfo {
  uint32_t Cmd = 0;
  uint32_t UserID = 0;
  uint32_t RoomID = 0;
  std::u16string RoomName;
  bool IsExist = false;
  bool IsTransRoom = false;
  bool IsBind = false;
  bool operator==(const TGetTransRoomInfo&) const = default;
};

// The room window's message that its lecturer photo is on disk.
inline constexpr uint32_t WM_LoadLectureImg = 2032;

// Makes "log" in the program folder (the folder of the start-up logger);
// when that fails, one line on standard error and start-up goes on.
void MakeLogFolder(const std::filesystem::path& program_folder);

class TGlobalSetting {
 public:
  // `mutex_text`: the instance registry's GetMutex, which makes the name of
  // the slide broadcast message unique to this client.
  explicit TGlobalSetting(std::string_view mutex_text);
  // The same under an explicit program folder and Documents folder (tests).
  TGlobalSetting(std::string_view mutex_text, std::filesystem::path exe_path, std::filesystem::path documents);
  ~TGlobalSetting();
  TGlobalSetting(const TGlobalSetting&) = delete;
  TGlobalSetting& operator=(const TGlobalSetting&) = delete;

  // Makes the per-user managers once; a later call does nothing, whatever
  // the user id.
  void InitRes(uint32_t user_id);
  // Frees what the constructor and InitRes made.
  void ReleaseRes();
  bool Inited() const { return FInited; }

  uint32_t SlideMsgId() const { return FSlideMsgId; }

  // The windows the broadcasts name: the room's chat panel and the hall.
  void SetRoomChatPanel(platform::WindowHandle h) { room_chat_panel_ = h; }
  void SetHallWindow(platform::WindowHandle h) { hall_window_ = h; }
  void SetRoomWindow(platform::WindowHandle h) { room_window_ = h; }

  // Where gift pictures and lecturer photos are requested (may be unset).
  void SetDownloadMissions(std::shared_ptr<IDownloadMissions> missions);

  // Asks for the service's gift list file (endpoint 26) into
  // FTempGiftListFileName through the download missions; the hall copies it
  // when the download is done.
  void DownLoadGiftList();

  // Lookups over HTTP (endpoints 31, 32, 35, 37, 38). They block the caller
  // (at most the connect plus the read time-out per request), hold no lock
  // and touch no window; every failure is the empty result.
  bool GetGiftListInfo();
  std::u16string GetIPToAddress(std::u16string_view ip);
  TLectureJSON GetLectureInfo(uint32_t user_id);
  TGetTransRoomInfo GetTransRoomInfo(uint32_t room_id);
  void GetLiveTransRoomInfo(uint32_t live_room_id, std::vector<TLiveTransRoomInfo>& rooms);

  // Posts the slide message to every target in the process: with the room's
  // chat panel when a room exists, then (SendFlashMsg) with the hall.
  void SendSlideMsg(int32_t l);
  void SendFlashMsg(int32_t l);

  // Where the per-user pictures are made (none: no pictures); set before
  // InitRes.
  void SetResourcePictures(std::shared_ptr<IResourcePictures> pictures) { pictures_ = std::move(pictures); }

  // For tests: the HTTP limits the lookups use.
  void SetHttpLimits(const HttpLimits& limits) { limits_ = limits; }

  // Paths (std::filesystem; files the service ships are found whatever the
  // case of their folders).
  std::filesystem::path FExePath;
  std::filesystem::path FSkinPath;
  std::filesystem::path FResPath;
  std::filesystem::path FGiftPath;
  std::filesystem::path FLecturePath;
  std::filesystem::path FFacePath;
  std::filesystem::path FMicPath;
  std::filesystem::path FLevelPath;
  std::filesystem::path FTipImgPath;
  std::filesystem::path FEmotionPath;
  std::filesystem::path FAccalimPath;
  std::filesystem::path FFirePath;
  std::filesystem::path FSealPath;
  std::filesystem::path FAppPath;
  std::filesystem::path FPicCatPath;
  std::filesystem::path FLocationfilename;
  std::filesystem::path FTempGiftListFileName;
  std::filesystem::path FFilterFileName;
  std::filesystem::path FUserDataPath;  // <Documents>/Vantorel/Quillmar/Users

  // Per-user managers. The engine keeps references to the two slots.
  platform::Slot<common::TUserConfigManager> gUserConfigManager;
  platform::Slot<common::TUserLevelManager> gUserLevelManager;
  std::shared_ptr<const std::vector<std::u16string>> gFilterStrList;
  std::shared_ptr<common::TGiftManager> gGiftManager;
  // Rights: read by the room on the engine's thread too, hence a slot.
  platform::Slot<TAuthorityManager> gAuthorityManager;
  std::shared_ptr<TFaceManager> gFacemanager;
  std::shared_ptr<TSealManager> gSealManager;
  std::shared_ptr<TMsgEditManager> gMsgEditManager;
  // The web apps (loaded by the room) and the client parameters; from
  // InitRes to ReleaseRes.
  std::shared_ptr<AppList> gAppManager;
  std::shared_ptr<const ClientConfig> gClientConfig;
  // The download service; callers hold the slot and call through it. Empty
  // after ReleaseRes, or when the engine library or its export is missing.
  platform::Slot<engine::IDownLoadService>* gPIDownLoadService = nullptr;

 private:
  std::string get(const std::u16string& url) const;
  std::optional<nlohmann::json> get_array(const std::u16string& url) const;
  std::shared_ptr<IDownloadMissions> missions() const;

  std::unique_ptr<TDownloadServiceHelper> FDownloadServiceHelper;
  bool FInited = false;
  uint32_t FSlideMsgId = 0;
  std::atomic<platform::WindowHandle> room_chat_panel_{0};
  std::atomic<platform::WindowHandle> hall_window_{0};
  std::atomic<platform::WindowHandle> room_window_{0};
  mutable std::mutex missions_mutex_;
  std::shared_ptr<IDownloadMissions> missions_;
  HttpLimits limits_;
  std::shared_ptr<IResourcePictures> pictures_;
};

// A name from the service used as a file name: a plain name only (no
// separators, not "." or "..", no NUL, at most 255 bytes).
bool IsPlainFileName(std::u16string_view name);

}  // namespace client
