#pragma once

// A panel that writes down every call a mic frame makes on it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/av/core/AVPanelInterface.h"
#include "platform/Text.h"

namespace av_test {

class FakeAVPanel : public av::IAVPanel {
 public:
  std::vector<std::string> calls;
  uint8_t capture_result = 1;
  bool begin_result = true;
  int32_t volume = -1;
  int32_t audio_drv = -1;
  int32_t video_drv = -1;
  int32_t frame_rate = -1;

  void Open(const std::u16string& ip, uint16_t port, uint32_t token, uint8_t send) override {
    calls.push_back("Open " + platform::to_utf8(ip) + ":" + std::to_string(port) + " " + std::to_string(token) +
                    " " + std::to_string(send));
  }
  void Close() override { calls.push_back("Close"); }
  void EnableAudio(bool on) override { calls.push_back(on ? "Audio on" : "Audio off"); }
  void EnableVideo(bool on) override { calls.push_back(on ? "Video on" : "Video off"); }
  void SetAudioVolume(int32_t v) override { volume = v; }
  void SetVideoMode(uint16_t m) override { calls.push_back("Mode " + std::to_string(m)); }
  void SetBackgroudFile(const std::u16string&, const std::u16string&, const std::u16string&) override {
    calls.push_back("Bkg");
  }
  void SetRtmpURL(const std::u16string&) override {}
  void SetAudioDrvIndex(int32_t i) override { audio_drv = i; }
  void SetVideoDrvIndex(int32_t i) override { video_drv = i; }
  void SetFrameRate(int32_t r) override { frame_rate = r; }
  void SetVideoRate(int32_t) override {}
  void SetNetType(uint32_t n) override { calls.push_back("Net " + std::to_string(n)); }
  uint8_t Capture(const std::u16string& path) override {
    calls.push_back("Capture");
    // Saved only where the file could be written, as the display's writer.
    if (capture_result == 1 && !(std::ofstream(std::filesystem::path(platform::to_utf8(path))) << "BM")) return 0;
    return capture_result;
  }
  // A recording that begins makes its file, as a writer does; one that
  // receives nothing (`recording_kept` false) is removed at its end.
  bool SaveAVFileBegin(const std::u16string& path) override {
    const std::filesystem::path file(platform::to_utf8(path));
    calls.push_back("Begin " + file.filename().string());
    if (!begin_result) return false;
    recording_ = file;
    return static_cast<bool>(std::ofstream(file) << "ftyp");
  }
  void SaveAVFileEnd() override {
    calls.push_back("End");
    std::error_code ec;
    if (!recording_kept && !recording_.empty()) std::filesystem::remove(recording_, ec);
    recording_.clear();
  }
  bool recording_kept = true;
  void ScaleVideo() override { calls.push_back("Zoom"); }

 private:
  std::filesystem::path recording_;
};

}  // namespace av_test
