#include "client/shell/DataModule.h"

#include <QString>

#include "client/shell/GlobalSetting.h"
#include "platform/Folders.h"

namespace client {

namespace {

// The picture `name` in `folder` (whatever the case of the file name), or
// an empty picture.
QImage picture(const std::filesystem::path& folder, const std::string& name) {
  const auto found = platform::resolve_file(folder, name);
  if (!found) return {};
  QImage img(QString::fromStdString(found->string()));
  return img;
}

std::vector<QImage> numbered(const std::filesystem::path& folder, const std::string& prefix, int first, int last,
                             const std::string& ext) {
  std::vector<QImage> out;
  for (int i = first; i <= last; ++i) out.push_back(picture(folder, prefix + std::to_string(i) + ext));
  return out;
}

FrameList animated(const std::filesystem::path& folder, const std::string& prefix, int first, int last) {
  FrameList out;
  for (int i = first; i <= last; ++i) {
    const auto found = platform::resolve_file(folder, prefix + std::to_string(i) + ".gif");
    if (found) {
      out.AddFile(*found);
    } else {
      out.AddBytes({});  // an empty place
    }
  }
  return out;
}

}  // namespace

TgDataModule::TgDataModule(const TGlobalSetting& settings)
    : mic_path_(settings.FMicPath), tip_path_(settings.FTipImgPath), level_path_(settings.FLevelPath) {}

TgDataModule::~TgDataModule() { FreeRoomRes(); }

void TgDataModule::LoadRoomRes() {
  FreeRoomRes();
  mic_state_ = numbered(mic_path_, "", 0, 5, ".png");
  online_ = numbered(tip_path_, "os_", 0, 3, ".png");
  can_say_ = {picture(tip_path_, "noSpeak.png")};
  user_group_ = animated(level_path_, "u_", 0, 15);
  mng_level_ = animated(level_path_, "m_", 0, 27);
  special_level_ = animated(level_path_, "s_", 0, 20);
  week_star_ = animated(level_path_, "w_", 1, 3);
  consume_level_ = animated(level_path_, "consume", 0, 6);
  FRoomInited = true;
}

void TgDataModule::FreeRoomRes() {
  if (!FRoomInited) return;
  for (auto* list : {&mic_state_, &online_, &can_say_}) list->clear();
  for (auto* list : {&user_group_, &mng_level_, &special_level_, &week_star_, &consume_level_}) list->Clear();
  FRoomInited = false;
}

}  // namespace client
