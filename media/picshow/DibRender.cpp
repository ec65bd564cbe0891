/*
 * Converts bottom-up 24-bit frames to 32-bit pixels, stretches them to the display size by picking
 * the nearest earlier sample, and hands them to the caller's target. A frame goes from convert
 * into the source buffer, from scale into the destination buffer and then to the target's present
 * call; rows keep their order throughout. The frame size comes from init and the target from
 * set_window, and presenting also needs start. A requested snapshot is written from the untouched
 * input frame, ahead of any scaling.
 */
#include "media/picshow/DibRender.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/Text.h"

namespace media {

namespace {

#pragma pack(push, 1)
// Written to the file just as it lies in memory, hence the packing: natural alignment would put
// two bytes after type and make the header 16 bytes long instead of 14.
struct BmpFileHeader {
  uint16_t type;
  uint32_t size;
  uint16_t reserved1;
  uint16_t reserved2;
  uint32_t offset;
};
struct BmpInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bits;
  uint32_t compression;
  uint32_t image_size;
  int32_t x_per_metre;
  int32_t y_per_metre;
  uint32_t colours_used;
  uint32_t colours_important;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(offsetof(BmpFileHeader, offset) == 10);
static_assert(offsetof(BmpInfoHeader, bits) == 14);
static_assert(offsetof(BmpInfoHeader, colours_important) == 36);

constexpr size_t kMaxPathUnits = 260;

}  // namespace

bool write_bmp(const std::filesystem::path& path, const uint8_t* frame, int width, int height) {
  // Computed in 64 bits with the row padding included: 320 x 240 gives 960 * 240 = 230,400 bytes,
  // so the file size field holds 230,454.
  const uint64_t image = frame_row_bytes(width) * static_cast<uint64_t>(height);
  const BmpFileHeader file{0x4D42, static_cast<uint32_t>(54 + image), 0, 0, 54};
  // A positive height declares the rows bottom-up, which is how the frame already lies, so the
  // pixels need no reordering. An image size of 0 is allowed for uncompressed data.
  const BmpInfoHeader info{40, width, height, 1, 24, 0, 0, 0, 0, 0, 0};

  // The temporary file sits beside the target because a hard link cannot cross file systems; the
  // process id keeps two processes from sharing one.
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty image skips its fwrite, which would answer 0 for a zero-sized item and look like a
  // failure.
  bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info, sizeof info, 1, f) == 1 &&
            (image == 0 || std::fwrite(frame, static_cast<size_t>(image), 1, f) == 1);
  // fclose comes first in the expression so the file is closed even after a failed write, and an
  // error while flushing also counts as failure.
  ok = std::fclose(f) == 0 && ok;
  // Put in place without replacing: a file of that name (an earlier
  // snapshot) is kept and this one fails.
  if (ok) ok = ::link(temp.c_str(), path.c_str()) == 0;
  std::error_code ec;
  // Removes only the temporary name; after a successful link the data lives on under the final
  // path.
  std::filesystem::remove(temp, ec);
  return ok;
}

DibRender::DibRender()
    : source_(new uint32_t[kMaxPixels]()),
      destination_(new uint32_t[kMaxPixels]()),
      columns_(new uint32_t[kMaxWidth]()) {}

// Only the area is limited, not each side: 1200 x 400 is accepted because it is exactly 480,000
// pixels. The product is taken in 64 bits so that large sides cannot overflow.
bool DibRender::init(int32_t width, int32_t height) {
  // The source buffer holds 800 x 600 pixels: larger frames are refused.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return false;
  frame_w_ = width;
  frame_h_ = height;
  // The header size equals the frame size until show replaces it with the display size.
  header_w_ = width;
  header_h_ = height;
  return true;
}

// Copies the target structure, but its ctx must stay valid as long as frames are shown. If acquire
// fails the target is kept and show tries again with each frame.
bool DibRender::set_window(const PicshowTarget* target, int32_t x, int32_t y, int32_t width, int32_t height) {
  has_target_ = target != nullptr;
  target_ = has_target_ ? *target : PicshowTarget{};
  x_ = x;
  y_ = y;
  display_w_ = width;
  display_h_ = height;
  acquired_ = has_target_ && target_.acquire != nullptr && target_.acquire(target_.ctx) != 0;
  return acquired_;
}

void DibRender::resize(int32_t width, int32_t height) {
  display_w_ = width;
  display_h_ = height;
}

bool DibRender::start() {
  if (!acquired_) return false;
  started_ = true;
  // A snapshot requested before start is dropped here.
  snap_pending_ = false;
  return true;
}

void DibRender::snap(std::u16string path) {
  if (path.empty() || path.size() > kMaxPathUnits) return;
  snap_path_ = std::move(path);
  // Stays set until a write succeeds, so a newer path simply replaces one still waiting.
  snap_pending_ = true;
}

void DibRender::convert(const uint8_t* frame) {
  const size_t row_bytes = frame_row_bytes(frame_w_);
  for (int y = 0; y < frame_h_; ++y) {
    const uint8_t* in = frame + row_bytes * static_cast<size_t>(y);
    uint32_t* out = source_.get() + static_cast<size_t>(y) * static_cast<size_t>(frame_w_);
    // The first byte lands lowest and the top byte stays 0: bytes 10 20 30 (hex) become
    // 0x00302010. Output rows are packed without the input's padding.
    for (int x = 0; x < frame_w_; ++x, in += 3) out[x] = in[0] | (in[1] << 8) | (uint32_t{in[2]} << 16);
  }
}

void DibRender::scale() {
  const size_t dw = static_cast<size_t>(display_w_);
  if (frame_w_ == display_w_ && frame_h_ == display_h_) {
    std::memcpy(destination_.get(), source_.get(), dw * static_cast<size_t>(display_h_) * 4);
    return;
  }
  if (frame_w_ <= 0 || frame_h_ <= 0 || display_w_ <= 0 || display_h_ <= 0) return;
  // 16.16 steps, one past the exact ratio; for frames smaller than the
  // display the last samples can land one past the edge, so they are held
  // at the last row or column.
  const uint64_t x_step = (uint64_t{static_cast<uint32_t>(frame_w_)} << 16) / dw + 1;
  const uint64_t y_step = (uint64_t{static_cast<uint32_t>(frame_h_)} << 16) / static_cast<uint64_t>(display_h_) + 1;
  // Example: 2 rows shown on 600 give a step of 131072 / 600 + 1 = 219; row 599 is then at 131181
  // >> 16 = 2, which is held at row 1.
  const uint64_t last_x = static_cast<uint64_t>(frame_w_ - 1), last_y = static_cast<uint64_t>(frame_h_ - 1);
  uint64_t acc = 0;
  // The column choice is the same for every row, so it is worked out once and looked up below.
  for (size_t j = 0; j < dw; ++j, acc += x_step) columns_[j] = static_cast<uint32_t>(std::min(acc >> 16, last_x));
  acc = 0;
  for (int i = 0; i < display_h_; ++i, acc += y_step) {
    const uint32_t* in = source_.get() + std::min(acc >> 16, last_y) * static_cast<uint64_t>(frame_w_);
    uint32_t* out = destination_.get() + static_cast<size_t>(i) * dw;
    for (size_t j = 0; j < dw; ++j) out[j] = in[columns_[j]];
  }
}

void DibRender::show(const uint8_t* frame) {
  if (frame == nullptr || !has_target_) return;
  if (!acquired_) {
    acquired_ = target_.acquire != nullptr && target_.acquire(target_.ctx) != 0;
    if (!acquired_) return;
  }
  // Placed before the display size check, so a snapshot works even with an empty display. A failed
  // write leaves the request pending and the next frame tries again.
  if (snap_pending_ && frame_w_ > 0 &&
      write_bmp(std::filesystem::path(platform::to_utf8(snap_path_)), frame, frame_w_, frame_h_))
    snap_pending_ = false;

  if (display_w_ <= 0 || display_h_ <= 0) return;
  // The destination and column buffers are sized for 800 x 600, so each side must be cut before
  // scale runs; the cut size is stored and is what display_width reports afterwards.
  display_w_ = std::min(display_w_, kMaxWidth);
  display_h_ = std::min(display_h_, kMaxHeight);

  convert(frame);
  scale();
  header_w_ = display_w_;
  header_h_ = display_h_;
  if (started_ && target_.present != nullptr)
    target_.present(target_.ctx, destination_.get(), display_w_, display_h_, display_w_ * 4);
}

}  // namespace media
