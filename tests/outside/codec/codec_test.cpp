// The decoder stand-in against streams of the demo lecturer's encoder:
// pictures, key flags and stamps come back exact, a fresh decoder starts at
// a key frame, other sizes are scaled, and hostile input gives no picture
// and writes nothing past it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "outside/codec/H264Decoder.h"
#include "tests/peer/DemoLecturer.h"

namespace {

using codec::H264Decoder;
using codec::kPictureBytes;
using fakepeer::LecturerVideo;

constexpr int64_t kMaxPixels = 921600;
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kCanaryBytes = 277;  // the rest of the 230,677-byte room the cache offers

struct Out {
  std::vector<uint8_t> buf = std::vector<uint8_t>(kPictureBytes + kCanaryBytes, kCanary);
  bool canary_intact() const {
    return std::all_of(buf.begin() + kPictureBytes, buf.end(), [](uint8_t b) { return b == kCanary; });
  }
};

std::vector<LecturerVideo::Frame> stream(int count, int width = 320, int height = 240) {
  try {
    return fakepeer::lecture_stream(count, width, height);
  } catch (const fakepeer::NoEncoder& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

TEST(Codec, FortyFramesComeBackWithKeysStampsAndQuality) {
  LecturerVideo enc(320, 240, 20);
  auto dec = H264Decoder::create(kMaxPixels);
  ASSERT_NE(dec, nullptr);
  Out out;
  double worst = 99, sum = 0;
  for (int i = 0; i < 40; ++i) {
    const auto f = enc.next(static_cast<uint32_t>(i) * 100);
    int32_t key = -1;
    ASSERT_EQ(dec->decode(f.data.data(), static_cast<int32_t>(f.data.size()), out.buf.data(), key), kPictureBytes)
        << i;
    EXPECT_EQ(key, i % 20 == 0 ? 1 : 0) << i;
    EXPECT_EQ(f.key, i % 20 == 0) << i;
    // The strip is the picture's top, so it lands in the buffer's last rows.
    const auto stamp = fakepeer::read_stamp(out.buf.data());
    ASSERT_TRUE(stamp) << i;
    EXPECT_EQ(*stamp, (fakepeer::Stamp{static_cast<uint16_t>(i), static_cast<uint32_t>(i) * 100}));
    const double psnr = fakepeer::psnr_bottom_up(out.buf.data(), enc.last_picture());
    worst = std::min(worst, psnr);
    sum += psnr;
    EXPECT_TRUE(out.canary_intact());
  }
  std::printf("PSNR: mean %.1f dB, worst %.1f dB\n", sum / 40, worst);
  EXPECT_GE(worst, 30.0);
}

TEST(Codec, AFreshDecoderStartsAtAKeyFrame) {
  const auto frames = stream(40);
  ASSERT_EQ(frames.size(), 40u);
  struct Case {
    int from;
    int first_picture;
  };
  for (const Case c : {Case{20, 20}, Case{5, 20}}) {
    SCOPED_TRACE(c.from);
    auto dec = H264Decoder::create(kMaxPixels);
    Out out;
    for (int i = c.from; i < 40; ++i) {
      int32_t key = 0;
      const int32_t n = dec->decode(frames[i].data.data(), static_cast<int32_t>(frames[i].data.size()), out.buf.data(), key);
      if (i < c.first_picture) {
        EXPECT_LE(n, 0) << i;
        continue;
      }
      ASSERT_EQ(n, kPictureBytes) << i;
      const auto stamp = fakepeer::read_stamp(out.buf.data());
      ASSERT_TRUE(stamp) << i;
      EXPECT_EQ(stamp->frame, i);
    }
  }
}

TEST(Codec, LargerPicturesAreScaledAndKeepTheirStamps) {
  const auto frames = stream(25, 640, 480);
  auto dec = H264Decoder::create(kMaxPixels);
  Out out;
  for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
    int32_t key = 0;
    ASSERT_EQ(dec->decode(frames[i].data.data(), static_cast<int32_t>(frames[i].data.size()), out.buf.data(), key),
              kPictureBytes);
    const auto stamp = fakepeer::read_stamp(out.buf.data());
    ASSERT_TRUE(stamp) << i;
    EXPECT_EQ(*stamp, (fakepeer::Stamp{static_cast<uint16_t>(i), static_cast<uint32_t>(i) * 100}));
    EXPECT_TRUE(out.canary_intact());
  }
}

TEST(Codec, HostileInputGivesNoPictureAndStaysInItsRoom) {
  const auto frames = stream(2);
  ASSERT_EQ(frames.size(), 2u);
  const auto& key = frames[0].data;
  std::vector<uint8_t> big(codec::kMaxInput + 1, 0);
  std::mt19937 rng(35);
  std::vector<uint8_t> noise(4000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  struct Case {
    const char* name;
    const uint8_t* data;
    int32_t len;
    bool may_show;  // a damaged frame may still give a (concealed) picture
  };
  const Case cases[] = {
      {"empty", key.data(), 0, false},
      {"negative", key.data(), -1, false},
      {"too long", big.data(), static_cast<int32_t>(big.size()), false},
      {"null", nullptr, 100, false},
      {"noise", noise.data(), static_cast<int32_t>(noise.size()), false},
      {"half a key frame", key.data(), static_cast<int32_t>(key.size() / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dec = H264Decoder::create(kMaxPixels);
    Out out;
    int32_t k = 7;
    const int32_t n = dec->decode(c.data, c.len, out.buf.data(), k);
    if (c.may_show) {
      EXPECT_TRUE(n <= 0 || n == kPictureBytes) << n;
    } else {
      EXPECT_LE(n, 0);
      EXPECT_TRUE(std::all_of(out.buf.begin(), out.buf.end(), [](uint8_t b) { return b == kCanary; }));
    }
    EXPECT_TRUE(out.canary_intact());
    // The decoder is still good for a real stream afterwards.
    EXPECT_EQ(dec->decode(key.data(), static_cast<int32_t>(key.size()), out.buf.data(), k), kPictureBytes);
    EXPECT_EQ(k, 1);
  }
}

TEST(Codec, APictureLargerThanTheCapIsNotDecoded) {
  const auto frames = stream(1, 640, 480);
  ASSERT_EQ(frames.size(), 1u);
  auto capped = H264Decoder::create(76800);
  Out out;
  int32_t key = 0;
  EXPECT_LE(capped->decode(frames[0].data.data(), static_cast<int32_t>(frames[0].data.size()), out.buf.data(), key), 0);
  EXPECT_TRUE(out.canary_intact());
}

}  // namespace
