#include "client/shell/GlobalSetting.h"

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "client/base/DailyLog.h"
#include "common/Endpoints.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace client {

namespace fs = std::filesystem;

namespace {

// A file or folder the service ships, whatever the case of its path; the
// path as written when nothing matches yet.
fs::path shipped(const fs::path& base, std::string_view relative) {
  return platform::resolve_file(base, relative).value_or(base / fs::path(relative));
}

// Makes `folder` and its missing parents below `base`, each new one 0700.
void make_private_folders(const fs::path& base, const fs::path& relative) {
  fs::path at = base;
  std::error_code ec;
  fs::create_directories(base, ec);
  for (const auto& part : relative) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
      WriteDailyLog("cannot make the folder " + at.string());
  }
}

std::string url_of(std::u16string_view endpoint_then_argument) { return platform::to_utf8(endpoint_then_argument); }

std::u16string decimal(uint32_t v) { return platform::from_utf8(std::to_string(v)); }

std::u16string endpoint(uint8_t index) { return common::GetWebURL(index); }

}  // namespace

void MakeLogFolder(const fs::path& program_folder) {
  std::error_code ec;
  fs::create_directories(program_folder / "log", ec);
  if (ec || !fs::is_directory(program_folder / "log", ec))
    std::cerr << "日志路径错误，日志类对象不能被创建" << std::endl;
}


bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == 0) return false;
  return platform::to_utf8(name).size() <= 255;
}

TGlobalSetting::TGlobalSetting(std::string_view mutex_text)
    : TGlobalSetting(mutex_text, platform::program_folder(), platform::documents_folder()) {}

TGlobalSetting::TGlobalSetting(std::string_view mutex_text, fs::path exe_path, fs::path documents)
    : limits_(http_limits_from_settings()) {
  FInited = false;
  FSlideMsgId = platform::register_message("WM_SLIDEMSG" + std::string(mutex_text));
  FExePath = std::move(exe_path);
  FSkinPath = shipped(FExePath, "Skins");
  FResPath = shipped(FExePath, "Res");
  FGiftPath = shipped(FResPath, "Gift");
  FLecturePath = FExePath / "temp";
  FFacePath = shipped(FResPath, "face");
  FMicPath = shipped(FResPath, "Mic");
  FLevelPath = shipped(FResPath, "Level");
  FTipImgPath = shipped(FResPath, "Tips");
  FEmotionPath = shipped(FExePath, "Emotion");
  FAccalimPath = shipped(FResPath, "Accalim");
  FFirePath = shipped(FResPath, "fire");
  FSealPath = shipped(FResPath, "Seal");
  FAppPath = shipped(FResPath, "app");
  FPicCatPath = FExePath / "snapshot";
  FLocationfilename = shipped(FExePath, "system/LocList.xml");
  FFilterFileName = shipped(FExePath, "system/Filter.txt");
  FDownloadServiceHelper =
      std::make_unique<TDownloadServiceHelper>(TDownloadServiceHelper::DefaultOptions(FExePath));
  FDownloadServiceHelper->CreateInstance();
  gPIDownLoadService = &FDownloadServiceHelper->GetInterface();

  std::error_code ec;
  fs::create_directories(FLecturePath, ec);
  if (ec) WriteDailyLog("cannot make the folder " + FLecturePath.string());
  const fs::path user_data = fs::path("Vantorel") / "Quillmar" / "Users";
  make_private_folders(documents, user_data);
  FUserDataPath = documents / user_data;
  FTempGiftListFileName = FUserDataPath / "GiftList.txt";
  gUserConfigManager.store(std::make_shared<common::TUserConfigManager>(FUserDataPath));
}

TGlobalSetting::~TGlobalSetting() { ReleaseRes(); }

void TGlobalSetting::InitRes(uint32_t user_id) {
  if (FInited) return;
  // 1. The PNG caches of seal and face pictures.
  if (pictures_) pictures_->MakePngCaches(FSealPath, FFacePath);
  // 2. The level list.
  auto levels = std::make_shared<common::TUserLevelManager>();
  try {
    levels->InitUserLevel(FLevelPath / "config.xml", FLevelPath);
  } catch (const std::exception& e) {
    // The tables read before the fault stay; the room shows the rest unnamed.
    WriteDailyLog(std::string("level list: ") + e.what());
  }
  gUserLevelManager.store(std::move(levels));
  // 3. The rights.
  auto rights = std::make_shared<TAuthorityManager>(FLevelPath);
  rights->LoadAuthority(u"Manager.xml", u"Sep.xml");
  gAuthorityManager.store(std::move(rights));
  // 4. The word filter; 5. the gift list (its file is loaded elsewhere).
  gFilterStrList = std::make_shared<const std::vector<std::u16string>>(ReadTextLines(FFilterFileName));
  auto gifts = std::make_shared<common::TGiftManager>();
  gifts->SetShowCount(1);
  gGiftManager = std::move(gifts);
  // 6. The face list and the seal list (with their pictures' port).
  gFacemanager = std::make_shared<TFaceManager>(shipped(FFacePath, "face.xml"));
  gSealManager = std::make_shared<TSealManager>(FSealPath);
  if (pictures_) pictures_->MakeSealPictures(gSealManager);
  // 7. The user's message templates, in the user's own folder.
  make_private_folders(FUserDataPath, std::to_string(user_id));
  gMsgEditManager = std::make_shared<TMsgEditManager>(FUserDataPath / std::to_string(user_id) / "MsgEditList.xml");
  // 8. The web apps; 9. the client parameters.
  gAppManager = std::make_shared<AppList>(FAppPath);
  if (pictures_) pictures_->MakeAppIcons(gAppManager);
  gClientConfig = std::make_shared<const ClientConfig>(FExePath);
  FInited = true;
}

void TGlobalSetting::ReleaseRes() {
  // The templates first, so that their pending changes are saved while
  // everything else is still there.
  gMsgEditManager.reset();
  gUserConfigManager.reset();
  if (FDownloadServiceHelper) FDownloadServiceHelper->CloseInstance();
  if (!FInited) return;
  gFilterStrList.reset();
  gUserLevelManager.reset();
  gAuthorityManager.reset();
  gSealManager.reset();
  gFacemanager.reset();
  gGiftManager.reset();
  gAppManager.reset();
  gClientConfig.reset();
  if (pictures_) pictures_->Release();
  FInited = false;
}

void TGlobalSetting::SetDownloadMissions(std::shared_ptr<IDownloadMissions> missions) {
  std::lock_guard lock(missions_mutex_);
  missions_ = std::move(missions);
}

std::shared_ptr<IDownloadMissions> TGlobalSetting::missions() const {
  std::lock_guard lock(missions_mutex_);
  return missions_;
}

void TGlobalSetting::DownLoadGiftList() {
  if (const auto download = missions())
    download->DownServerFile(FGiftPath, FTempGiftListFileName, platform::to_utf8(endpoint(26)), TResType::rtGiftList);
}

std::string TGlobalSetting::get(const std::u16string& url) const {
  return http_get(url_of(url), limits_).value_or(std::string());
}

std::optional<nlohmann::json> TGlobalSetting::get_array(const std::u16string& url) const {
  const std::string body = get(url);
  if (body.empty()) return std::nullopt;
  return parse_json_array(body);
}

std::u16string TGlobalSetting::GetIPToAddress(std::u16string_view ip) {
  const std::u16string url = endpoint(32) + std::u16string(ip);
  std::string body = get(url);
  if (body.empty()) body = get(url);  // the service sometimes answers nothing once
  if (body.empty()) return {};
  const auto items = parse_json_array(body);
  if (!items) return {};
  std::u16string address;
  for (const auto& item : *items) address = json_text(item, "Address");
  return address;
}

TLectureJSON TGlobalSetting::GetLectureInfo(uint32_t user_id) {
  TLectureJSON result;
  result.NickName = u"无人在麦";
  result.UserJob = u"无人在麦";
  const auto items = get_array(endpoint(35) + decimal(user_id));
  if (!items) return result;
  const auto download = missions();
  for (const auto& item : *items) {
    const uint32_t id = json_integer<uint32_t>(item, "userid");
    if (id == 0) continue;
    result.UserID = id;
    result.NickName = json_text(item, "NickName");
    result.PhotoName = json_text(item, "Photo");
    result.PhotoURL = json_text(item, "PhotoPath");
    result.UserGroup = json_integer<int32_t>(item, "UserGroup");
    result.UserJob = json_text(item, "jobDescription");
    result.MainlyContent = json_text(item, "MainlyContent");
    result.LocalImg.clear();
    if (!IsPlainFileName(result.PhotoName)) continue;  // never a path out of the photo folder
    const fs::path local = FLecturePath / fs::path(platform::to_utf8(result.PhotoName));
    result.LocalImg = platform::from_utf8(local.string());
    std::error_code ec;
    if (fs::exists(local, ec)) {
      if (const auto room = room_window_.load()) platform::PostMessage(room, WM_LoadLectureImg, 0, 0);
      continue;
    }
    if (!download) continue;
    const bool absolute = result.PhotoURL.find(u"http:") != std::u16string::npos ||
                          result.PhotoURL.find(u"https:") != std::u16string::npos;
    const std::u16string url = absolute ? result.PhotoURL : endpoint(42) + result.PhotoURL;
    download->DownServerFile(FLecturePath, local, platform::to_utf8(url), TResType::rtLecture);
  }
  return result;
}

void TGlobalSetting::GetLiveTransRoomInfo(uint32_t live_room_id, std::vector<TLiveTransRoomInfo>& rooms) {
  const auto items = get_array(endpoint(37) + decimal(live_room_id));
  if (!items) return;
  for (const auto& item : *items) {
    TLiveTransRoomInfo info;
    info.TransRoomID = json_integer<uint32_t>(item, "TransRoomID");
    info.RoomName = json_text(item, "RoomName");
    info.State = json_flag(item, "State");
    rooms.push_back(std::move(info));
  }
}

TGetTransRoomInfo TGlobalSetting::GetTransRoomInfo(uint32_t room_id) {
  TGetTransRoomInfo result;
  const auto items = get_array(endpoint(38) + decimal(room_id));
  if (!items) return result;
  for (const auto& item : *items) {
    result.RoomID = json_integer<uint32_t>(item, "RoomID");
    result.RoomName = json_text(item, "RoomName");
    result.IsExist = json_flag(item, "IsExist");
    result.IsTransRoom = json_flag(item, "IsTransRoom");
    result.IsBind = json_flag(item, "IsBind");
  }
  return result;
}

bool TGlobalSetting::GetGiftListInfo() {
  const auto items = get_array(endpoint(31));
  if (!items) return false;
  const auto download = missions();
  for (const auto& item : *items) {
    const int64_t type = json_integer(item, "UpdateType");
    if (type != 1 && type != 2) continue;
    const std::u16string id = json_text(item, "GiftID");
    const std::u16string base_url = json_text(item, "GiftURL");
    if (!download) continue;
    for (const char16_t* ext : {u".bmp", u".gif"}) {
      const std::u16string name = id + ext;
      if (!IsPlainFileName(name) || !IsPlainFileName(id)) break;
      const fs::path file = FGiftPath / fs::path(platform::to_utf8(name));
      std::error_code ec;
      if (type == 1 && fs::exists(file, ec)) continue;
      download->DownServerFile(FGiftPath, file, platform::to_utf8(base_url + name), TResType::rtGift);
    }
  }
  return true;
}

void TGlobalSetting::SendSlideMsg(int32_t l) {
  if (const auto panel = room_chat_panel_.load()) platform::broadcast_post(FSlideMsgId, panel, l);
  SendFlashMsg(l);
}

void TGlobalSetting::SendFlashMsg(int32_t l) {
  if (const auto hall = hall_window_.load()) platform::broadcast_post(FSlideMsgId, hall, l);
}

}  // namespace client
