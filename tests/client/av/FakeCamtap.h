#pragma once

// A capture library made of plain functions over one test-owned state: it
// writes down every call, answers as told, and fires frames the test hands
// it, either from the test's thread or from a firing thread of its own that
// runs while the library is "started". Its stops keep the library's promise:
// no callback runs after they return.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/av/core/Camtap.h"
#include "platform/Text.h"

namespace av_test {

class FakeCamtap {
 public:
  // The state the plain functions reach; one fake at a time.
  static FakeCamtap*& current() {
    static FakeCamtap* fake = nullptr;
    return fake;
  }

  FakeCamtap() { current() = this; }
  ~FakeCamtap() {
    stop_firing();
    current() = nullptr;
  }

  // Answers.
  int32_t video_devices = 1;
  std::u16string video_name = u"Test pattern";
  bool video_ok = true;
  bool audio_ok = true;
  bool create_ok = true;

  std::shared_ptr<const av::CamtapExports> exports() const {
    auto t = std::make_shared<av::CamtapExports>();
    t->CreateWavegate = &create;
    t->DestroyWavegate = &destroy;
    t->GetCapDevCount = &count;
    t->GetCapDevName = &name;
    t->SetVideoCapDevProperty = &video_property;
    t->SetAudioCapDevProperty = &audio_property;
    t->SetRTMPURL = &url;
    t->Start = &start;
    t->Stop = &stop;
    t->StartAudio = &start_audio;
    t->StopAudio = &stop_audio;
    t->StartVideo = &start_video;
    t->StopVideo = &stop_video;
    return t;
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  // Fires on the calling thread (as if it were the library's).
  void video(const std::vector<uint8_t>& frame, bool key) {
    std::lock_guard lock(fire_);
    if (video_cb_ != nullptr) video_cb_(frame.data(), static_cast<uint32_t>(frame.size()), 0, key ? 1 : 0, user_);
  }
  void audio(const std::vector<uint8_t>& frame, const int32_t* levels) {
    std::lock_guard lock(fire_);
    if (audio_cb_ != nullptr) audio_cb_(frame.data(), static_cast<uint32_t>(frame.size()), 0, levels, user_);
  }
  void rgb(const std::vector<uint8_t>& picture) {
    std::lock_guard lock(fire_);
    if (rgb_cb_ != nullptr) rgb_cb_(picture.data(), static_cast<uint32_t>(picture.size()), user_);
  }

  // A thread firing video, audio and pictures while the media are started.
  void start_firing() {
    firing_ = true;
    thread_ = std::thread([this] {
      const std::vector<uint8_t> frame(1801, 0x11), sound(300, 0x22), picture(230400, 0x33);
      const int32_t levels[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
      while (firing_) {
        std::lock_guard lock(fire_);
        if (video_on_ && video_cb_ != nullptr) {
          video_cb_(frame.data(), static_cast<uint32_t>(frame.size()), 0, 0, user_);
          rgb_cb_(picture.data(), static_cast<uint32_t>(picture.size()), user_);
          ++fired_;
        }
        if (audio_on_ && audio_cb_ != nullptr) {
          audio_cb_(sound.data(), static_cast<uint32_t>(sound.size()), 0, levels, user_);
          ++fired_;
        }
      }
    });
  }
  void stop_firing() {
    firing_ = false;
    if (thread_.joinable()) thread_.join();
  }
  uint64_t fired() const { return fired_; }
  bool video_on() const { return video_on_; }
  bool audio_on() const { return audio_on_; }

 private:
  void log(std::string s) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(s));
  }
  static std::string text(const char16_t* s) { return s == nullptr ? "null" : platform::to_utf8(s); }
  // Stopping a medium waits for a callback in flight.
  void set_media(bool video, bool audio) {
    std::lock_guard lock(fire_);
    video_on_ = video;
    audio_on_ = audio;
  }

  static void* create(av::CamtapExports::VideoCallback v, av::CamtapExports::AudioCallback a,
                      av::CamtapExports::RgbCallback r, void* user) {
    FakeCamtap* f = current();
    if (!f->create_ok) return nullptr;
    std::lock_guard lock(f->fire_);
    f->video_cb_ = v;
    f->audio_cb_ = a;
    f->rgb_cb_ = r;
    f->user_ = user;
    return f;
  }
  static void destroy(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("Destroy");
    f->set_media(false, false);
    std::lock_guard lock(f->fire_);
    f->video_cb_ = nullptr;
    f->audio_cb_ = nullptr;
    f->rgb_cb_ = nullptr;
  }
  static int32_t count(void* h, int32_t* n, int32_t type) {
    auto* f = static_cast<FakeCamtap*>(h);
    *n = type == 0 ? f->video_devices : 2;
    return 1;
  }
  static int32_t name(void* h, int32_t index, char16_t* out, int32_t type) {
    auto* f = static_cast<FakeCamtap*>(h);
    const std::u16string n = type == 0 && index < f->video_devices ? f->video_name : u"";
    std::copy(n.begin(), n.end(), out);
    out[n.size()] = 0;
    return 1;
  }
  static int32_t video_property(void* h, int32_t w, int32_t ht, int32_t fps, const char16_t* dev) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("Video " + std::to_string(w) + " " + std::to_string(ht) + " " + std::to_string(fps) + " " + text(dev));
    return dev != nullptr && f->video_ok ? 1 : 0;
  }
  static int32_t audio_property(void* h, int32_t ch, int32_t rate, int32_t bits, const char16_t* dev) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("Audio " + std::to_string(ch) + " " + std::to_string(rate) + " " + std::to_string(bits) + " " + text(dev));
    return dev != nullptr && f->audio_ok ? 1 : 0;
  }
  static int32_t url(void* h, const char* u) {
    static_cast<FakeCamtap*>(h)->log(std::string("RTMP ") + (u == nullptr ? "null" : u));
    return u == nullptr ? 1 : 0;
  }
  static int32_t start(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("Start");
    f->set_media(true, true);
    return 1;
  }
  static void stop(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("Stop");
    f->set_media(false, false);
  }
  static void start_audio(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("StartAudio");
    f->set_media(f->video_on_, true);
  }
  static void stop_audio(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("StopAudio");
    f->set_media(f->video_on_, false);
  }
  static void start_video(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("StartVideo");
    f->set_media(true, f->audio_on_);
  }
  static void stop_video(void* h) {
    auto* f = static_cast<FakeCamtap*>(h);
    f->log("StopVideo");
    f->set_media(false, f->audio_on_);
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::mutex fire_;  // held while a callback runs, and by every stop
  av::CamtapExports::VideoCallback video_cb_ = nullptr;
  av::CamtapExports::AudioCallback audio_cb_ = nullptr;
  av::CamtapExports::RgbCallback rgb_cb_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool> video_on_{false};
  std::atomic<bool> audio_on_{false};
  std::atomic<bool> firing_{false};
  std::atomic<uint64_t> fired_{0};
  std::thread thread_;
};

}  // namespace av_test
