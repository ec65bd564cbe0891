// The demo's lecturer: a test card with a readable stamp, encoded as the
// capture library would (H.264 Annex B, no B-frames, parameter sets before
// every key frame), and a tone encoded as raw AAC. Written with libavcodec
// and libswscale only; nothing of the client.
//
// The card (width x height, 24-bit BGR, rows top-down) has moving bars, a
// crossing box and a clock "mm:ss.d" of rectangles, topped by the stamp
// strip: two rows of 20 blocks (each width/20 square), holding a 16-bit frame
// number and then a 24-bit millisecond stamp, most significant bit first,
// white for 1. Scaled to 320 x 240 the blocks are 16 x 16.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fakepeer {

using Picture = std::vector<uint8_t>;

struct Stamp {
  uint16_t frame = 0;
  uint32_t ms = 0;  // 24 bits
  bool operator==(const Stamp&) const = default;
};

// Draws the card for `frame` at `ms` (top-down BGR).
Picture draw_card(int width, int height, uint16_t frame, uint32_t ms);

// Reads the stamp of a 320 x 240 picture in the decoder's layout (24-bit BGR
// rows bottom-up, so the strip is in the last rows); nothing when a block is
// neither clearly white nor clearly black.
std::optional<Stamp> read_stamp(const uint8_t* bottom_up_320x240);

// PSNR (dB) of a bottom-up 320 x 240 picture against a top-down one.
double psnr_bottom_up(const uint8_t* bottom_up, const Picture& top_down);

// No libx264 in this libavcodec: the tests that need streams say so.
struct NoEncoder : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LecturerVideo {
 public:
  struct Frame {
    std::vector<uint8_t> data;  // Annex B
    bool key = false;
    uint16_t number = 0;
  };

  // 10 frames a second, a key frame every `gop` frames, `kbps` kilobits.
  LecturerVideo(int width = 320, int height = 240, int gop = 20, int kbps = 150);
  ~LecturerVideo();
  LecturerVideo(const LecturerVideo&) = delete;
  LecturerVideo& operator=(const LecturerVideo&) = delete;

  // Draws and encodes the next picture (numbered from 0) with stamp `ms`.
  Frame next(uint32_t ms);
  // The picture last drawn (top-down BGR).
  const Picture& last_picture() const { return picture_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int width_, height_, gop_;
  uint16_t number_ = 0;
  Picture picture_;
};

// A 440 Hz tone at -12 dBFS with a 50 ms 1 kHz beep each second, 22,050 Hz
// stereo, AAC LC at 64 kbit/s: one raw frame (1,024 samples) per call.
class LecturerAudio {
 public:
  // `tone_hz`: the tone between the once-a-second beeps (1,000 Hz).
  explicit LecturerAudio(double tone_hz = 440.0);
  ~LecturerAudio();
  LecturerAudio(const LecturerAudio&) = delete;
  LecturerAudio& operator=(const LecturerAudio&) = delete;

  // The next encoded frame (empty while the encoder is priming).
  std::vector<uint8_t> next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A whole stream encoded at once: `count` frames, stamp = frame * 100 ms.
std::vector<LecturerVideo::Frame> lecture_stream(int count, int width = 320, int height = 240, int gop = 20);

}  // namespace fakepeer
