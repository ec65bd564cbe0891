/*
 * Checks, without any socket, that video frames can be cut into slices and put together again. The
 * splitter takes a whole frame and hands out slices by index, each a 23-byte header and at most
 * 900 bytes of data; the combiner takes the slices in order and reports when a frame is complete.
 * The first two tests go from frame to slices and back, and the rest feed hand-made slices that
 * contradict each other or their own length.
 */
#include <gtest/gtest.h>

#include <random>

#include "client/av/net/VideoSlices.h"
#include "tests/client/av/net/MediaPackets.h"
#include "tests/peer/Body.h"

using namespace avnet_test;
using avnet::TVideoCombinPackage;
using avnet::TVideoSplitPackage;

namespace {

// Every slice of a frame, as (SmallPackSize, bytes).
std::vector<Bytes> slice_all(const Bytes& whole) {
  // Asks for index 0, 1, 2 and so on until the splitter clears `more`. Each slice is copied at
  // once, so the result doesn't depend on the splitter, which ends with this function.
  TVideoSplitPackage split;
  std::vector<Bytes> out;
  bool more = true;
  for (int32_t i = 0; more; ++i) {
    int32_t size = 0;
    const uint8_t* p = nullptr;
    if (!split.SplitePackage(whole.data(), static_cast<int32_t>(whole.size()), more, size, p, i)) {
      ADD_FAILURE() << "slice " << i << " missing";
      break;
    }
    out.emplace_back(p, p + size);
  }
  return out;
}

}  // namespace

TEST(VideoSlicer, SliceSizesByFrameLength) {
  struct Case {
    size_t length;
    std::vector<int32_t> slices;
  };
  // A frame that is an exact multiple of 900 ends with an empty slice, so 900 bytes give 900 and
  // 0, while an empty frame gives a single empty slice. The list for 230477 is left empty because
  // it is too long to write out; its count and last slice are checked separately.
  const std::vector<Case> cases = {
      {0, {0}},
      {1, {1}},
      {899, {899}},
      {900, {900, 0}},
      {901, {900, 1}},
      {1801, {900, 900, 1}},
      {230477, {}},
  };
  for (const auto& c : cases) {
    const Bytes data = frame_bytes(7, c.length);
    const Bytes whole = whole_frame(7, 1000, true, data);
    const auto slices = slice_all(whole);
    std::vector<int32_t> sizes;
    Bytes gathered;
    for (const auto& s : slices) {
      const fakepeer::BodyView v(s);
      ASSERT_EQ(v.u32(0), 9991u);
      EXPECT_EQ(v.i32(4), 7);
      EXPECT_EQ(v.u8(14), 130);
      EXPECT_EQ(v.i32(15), static_cast<int32_t>(c.length));
      // Offset 15 holds the length of the whole frame and offset 19 that of this slice's data,
      // which starts right after the 23 header bytes.
      EXPECT_EQ(s.size(), 23u + static_cast<size_t>(v.i32(19)));
      sizes.push_back(v.i32(19));
      gathered.insert(gathered.end(), s.begin() + 23, s.end());
    }
    if (!c.slices.empty()) {
      EXPECT_EQ(sizes, c.slices) << c.length;
    }
    if (c.length == 230477) {
      EXPECT_EQ(sizes.size(), 257u);  // 256 full slices and 77 bytes
      EXPECT_EQ(sizes.back(), 77);
    }
    EXPECT_EQ(gathered, data) << c.length;
    // No slice past the last.
    TVideoSplitPackage split;
    bool more = true;
    int32_t size = -1;
    const uint8_t* p = nullptr;
    // The index just past the last slice must be refused, even by a fresh splitter that has handed
    // out nothing yet: for 900 bytes that is index 2.
    EXPECT_FALSE(split.SplitePackage(whole.data(), static_cast<int32_t>(whole.size()), more, size, p,
                                     static_cast<int32_t>(slices.size())));
  }
}

TEST(VideoCombiner, RebuildsSlicedFramesOfRandomLengths) {
  // A fixed seed repeats the same lengths on each run. One combiner serves all 40 frames, so
  // anything left over from one frame would show in the next.
  std::mt19937 rng(23);
  TVideoCombinPackage comb;
  for (int32_t frame = 0; frame < 40; ++frame) {
    const size_t length = std::uniform_int_distribution<size_t>(0, 20000)(rng);
    const Bytes data = frame_bytes(frame, length);
    const Bytes whole = whole_frame(frame, 100u + static_cast<uint32_t>(frame), frame % 5 == 0, data);
    const auto slices = slice_all(whole);
    int completions = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
      int32_t size = 0;
      const uint8_t* out = nullptr;
      if (comb.CombinPackage(slices[i].data(), static_cast<int32_t>(slices[i].size()), size, out)) {
        ++completions;
        ASSERT_EQ(static_cast<size_t>(size), 23 + length);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out + 23));
        EXPECT_EQ(fakepeer::BodyView({out, 23}).i32(15), static_cast<int32_t>(length));
      }
    }
    // A frame that is a multiple of 900 completes again on its empty slice.
    EXPECT_EQ(completions, length % 900 == 0 && length > 0 ? 2 : 1) << length;
  }
}

TEST(VideoCombiner, SlicesThatDoNotFitAbandonTheFrame) {
  struct Case {
    const char* name;
    std::vector<Bytes> slices;
    int completions;
  };
  const Bytes a(600, 1), b(600, 2), c(400, 3);
  // The sizes decide each case: 600 + 600 fills 1200 but overruns 1000, and 600 alone overruns
  // 500. In the abandoned case the third slice would bring 600 + 400 to exactly 1000, yet it must
  // not revive the frame. 230478 is one more than the longest frame used above. In the last case
  // frame 2 gathers 400 + 600 = 1000 although frame 1 was given up.
  const std::vector<Case> cases = {
      {"fits", {video_slice(1, 1, true, 1200, a), video_slice(1, 2, true, 1200, b)}, 1},
      {"data beyond FrameSize", {video_slice(1, 1, true, 1000, a), video_slice(1, 2, true, 1000, b)}, 0},
      {"first slice larger than the frame", {video_slice(1, 1, true, 500, a)}, 0},
      {"FrameSize changes", {video_slice(1, 1, true, 1200, a), video_slice(1, 2, true, 1000, c)}, 0},
      {"abandoned frame ignores a fitting rest",
       {video_slice(1, 1, true, 1000, a), video_slice(1, 2, true, 1200, b), video_slice(1, 3, true, 1000, c)},
       0},
      {"FrameSize over the buffer", {video_slice(1, 1, true, 230478, a)}, 0},
      {"negative FrameSize", {video_slice(1, 1, true, -5, Bytes{})}, 0},
      {"next frame starts afresh",
       {video_slice(1, 1, true, 500, a), video_slice(2, 2, true, 1000, c), video_slice(2, 3, true, 1000, a)},
       1},
  };
  for (const auto& k : cases) {
    TVideoCombinPackage comb;
    int completions = 0;
    for (const auto& s : k.slices) {
      int32_t size = 0;
      const uint8_t* out = nullptr;
      if (comb.CombinPackage(s.data(), static_cast<int32_t>(s.size()), size, out)) ++completions;
    }
    EXPECT_EQ(completions, k.completions) << k.name;
  }
}

TEST(VideoCombiner, SliceWhoseLengthDisagreesIsIgnored) {
  TVideoCombinPackage comb;
  Bytes s = video_slice(1, 1, true, 10, Bytes(10, 9));
  int32_t size = 0;
  const uint8_t* out = nullptr;
  // The slice is 33 bytes long. One byte less contradicts its header, and 22 is too short even to
  // hold a header. Neither attempt may disturb the combiner, since the full slice must still
  // complete the frame.
  EXPECT_FALSE(comb.CombinPackage(s.data(), static_cast<int32_t>(s.size()) - 1, size, out));
  EXPECT_FALSE(comb.CombinPackage(s.data(), 22, size, out));
  EXPECT_TRUE(comb.CombinPackage(s.data(), static_cast<int32_t>(s.size()), size, out));
}
