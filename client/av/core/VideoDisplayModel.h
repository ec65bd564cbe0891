#pragma once

// What a mic panel's video display holds and decides, without widgets: the
// last picture (320 x 240, 24-bit BGR, rows bottom-up: 230,400 bytes), the
// display mode, the nine sound levels and their bars, the background file
// names, and the snapshot. The Qt painter (VideoDisplay) asks it what to
// draw at each paint.
//
// Threads: AddFrame may come from any thread (the sender's preview comes
// from the capture thread); it copies under the model's mutex and asks the
// host for a repaint through the update hook, which must only queue one.
// Everything else runs on the user-interface thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace av {

class VideoDisplayModel {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr int32_t kPictureBytes = kWidth * kHeight * 3;
  static constexpr size_t kLevels = 9;

  enum class Draw { Nothing, Normal, Picture, Closed };
  // One level bar: 3 pixels wide at x, `height` rows ending 3 above the
  // bottom; filled from the level-bar picture's left 3-pixel strip, rows
  // src_row .. src_row + src_height (from its top), stretched.
  struct Bar {
    int x = 0;
    int top = 0;
    int height = 0;
    int src_row = 0;
    int src_height = 0;
    bool operator==(const Bar&) const = default;
  };
  struct Paint {
    Draw draw = Draw::Nothing;
    std::vector<Bar> bars;  // drawn over it
  };
  struct Backgrounds {
    std::u16string normal, closed, mic;
    uint64_t generation = 0;  // grows with every SetBackgroudFile
  };

  VideoDisplayModel();

  // The host: its size, whether it is shown, whether the program is ending.
  void SetHost(int width, int height, bool visible);
  void SetTerminating(bool terminating);
  // Asks the host to repaint; called from any thread, without the lock.
  void SetOnUpdate(std::function<void()> fn);

  void Open();
  void Close();
  bool VideoActive() const;
  bool HasVideoFrame() const;
  int32_t LastSize() const;

  // Keeps the picture and asks for a paint that shows it (true), or keeps
  // nothing: inactive, ending, a hidden or empty host, more than 230,400 bytes.
  bool AddFrame(const uint8_t* Frame, int32_t FrameSize);
  // Shows the held picture again (nothing without one).
  void ReDrawLastFrame();

  // The first nine values, negatives as 0; repaints in the closed mode.
  void SetMicSpectrum(const int32_t* fftOut);
  void SetMicSpectrumZero();
  bool HaveAudio() const;
  std::array<int32_t, kLevels> Levels() const;

  void SetVideoModePic(int mode);
  int VideoModePic() const;
  void SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp);
  Backgrounds backgrounds() const;

  // What to draw now for a display `height` rows high. With a picture it is
  // copied into `picture` (resized once). Bars consume their levels, and
  // only when `can_draw_bars` (the level-bar picture is loaded).
  Paint TakePaint(int height, bool can_draw_bars, std::vector<uint8_t>& picture);

  // The held picture as a 320 x 240 24-bit BMP (black before any picture):
  // 1 when written, 0 when the file could not be.
  int32_t CapPicture(const std::filesystem::path& AFileName) const;

  // The bar a level draws in a display `height` rows high (height 0: none).
  static Bar bar_for(size_t i, int32_t level, int height);

 private:
  void request_update() const;
  std::vector<Bar> take_bars_locked(int height);

  mutable std::mutex mutex_;
  std::function<void()> on_update_;
  int host_w_ = 0, host_h_ = 0;
  bool host_visible_ = false;
  bool terminating_ = false;
  bool active_ = false;
  bool has_frame_ = false;
  bool frame_pending_ = false;  // the next paint shows the picture
  int32_t last_size_ = 0;
  std::vector<uint8_t> last_;   // kPictureBytes, black at first
  std::array<int32_t, kLevels> levels_{};
  bool have_audio_ = false;
  int mode_ = 0;
  Backgrounds backgrounds_;
};

}  // namespace av
