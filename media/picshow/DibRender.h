#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "media/include/Picshow.h"

namespace media {

// A bottom-up 24-bit frame's row length: 3 bytes a pixel plus (width & 3)
// padding bytes, a multiple of 4.
inline size_t frame_row_bytes(int width) { return static_cast<size_t>(width) * 3 + (static_cast<size_t>(width) & 3); }

// Writes a 24-bit BMP of the frame as it is: a temporary file in the target
// folder linked in under the path, so a failed write leaves nothing half
// done and an existing file of that name is never replaced (false).
bool write_bmp(const std::filesystem::path& path, const uint8_t* frame, int width, int height);

// Scales and presents frames for one handle; all calls on one thread.
class DibRender {
 public:
  static constexpr int kMaxWidth = 800;
  static constexpr int kMaxHeight = 600;
  static constexpr int64_t kMaxPixels = int64_t{kMaxWidth} * kMaxHeight;

  DibRender();

  bool init(int32_t width, int32_t height);
  bool set_window(const PicshowTarget* target, int32_t x, int32_t y, int32_t width, int32_t height);
  void resize(int32_t width, int32_t height);
  bool start();
  void show(const uint8_t* frame);
  void snap(std::u16string path);

  int display_width() const { return display_w_; }
  int display_height() const { return display_h_; }
  int header_width() const { return header_w_; }
  int header_height() const { return header_h_; }
  bool snapshot_pending() const { return snap_pending_; }

 private:
  void convert(const uint8_t* frame);
  void scale();

  std::unique_ptr<uint32_t[]> source_;
  std::unique_ptr<uint32_t[]> destination_;
  std::unique_ptr<uint32_t[]> columns_;  // source column of each destination column
  int header_w_ = 320, header_h_ = 240;
  int frame_w_ = 0, frame_h_ = 0;
  int display_w_ = 0, display_h_ = 0;
  int x_ = 0, y_ = 0;
  PicshowTarget target_{};
  bool has_target_ = false;
  bool acquired_ = false;
  bool started_ = false;
  bool snap_pending_ = false;
  std::u16string snap_path_;
};

}  // namespace media
