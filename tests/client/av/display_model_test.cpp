// The display's model: when a picture is kept, what each paint draws by
// mode, the level bars' geometry, and the snapshot.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "client/av/core/VideoDisplayModel.h"
#include "tests/common/TempDir.h"

namespace {

using av::VideoDisplayModel;
using Draw = VideoDisplayModel::Draw;
using Bar = VideoDisplayModel::Bar;

// Puts byte-filled pictures and level arrays into a VideoDisplayModel and checks what TakePaint
// gives back: the kind of drawing, the picture's bytes and the bars. A model needs a visible host
// of non-zero size and an Open before it keeps a picture. ModelFixture holds one such model with a
// counter of its update calls, while the table tests build a new model for every row so that
// nothing carries over. The snapshot test reads the written bitmap back byte by byte, and the last
// test paints while a second thread adds pictures.
std::vector<uint8_t> picture(uint8_t fill) { return std::vector<uint8_t>(VideoDisplayModel::kPictureBytes, fill); }

struct ModelFixture : ::testing::Test {
  VideoDisplayModel m;
  // Atomic because in the last test the update callback also runs on the worker thread.
  std::atomic<int> updates{0};
  std::vector<uint8_t> shown;
  void SetUp() override {
    m.SetOnUpdate([this] { ++updates; });
    m.SetHost(320, 240, true);
    m.Open();
  }
  // Paints at the host's height of 240 and leaves the picture's bytes in shown; with bars false
  // the levels stay pending.
  VideoDisplayModel::Paint paint(bool bars = true) { return m.TakePaint(240, bars, shown); }
};

TEST_F(ModelFixture, APictureIsKeptOnlyWhenItCanBeShown) {
  struct Case {
    const char* name;
    int w, h;
    bool visible, terminating, active;
    int32_t size;
    bool kept;
  };
  // Each refused row differs from the first one in a single condition, so a failure points at the
  // rule that broke. A picture shorter than the full size is accepted, one byte more is not.
  const Case cases[] = {
      {"shown", 320, 240, true, false, true, VideoDisplayModel::kPictureBytes, true},
      {"smaller picture", 640, 480, true, false, true, 1000, true},
      {"zero width", 0, 240, true, false, true, VideoDisplayModel::kPictureBytes, false},
      {"zero height", 320, 0, true, false, true, VideoDisplayModel::kPictureBytes, false},
      {"hidden host", 320, 240, false, false, true, VideoDisplayModel::kPictureBytes, false},
      {"program ending", 320, 240, true, true, true, VideoDisplayModel::kPictureBytes, false},
      {"closed", 320, 240, true, false, false, VideoDisplayModel::kPictureBytes, false},
      {"too big", 320, 240, true, false, true, VideoDisplayModel::kPictureBytes + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDisplayModel d;
    d.SetHost(c.w, c.h, c.visible);
    d.SetTerminating(c.terminating);
    if (c.active) d.Open();
    const auto p = picture(9);
    std::vector<uint8_t> big(static_cast<size_t>(c.size), 9);
    EXPECT_EQ(d.AddFrame(big.data(), c.size), c.kept);
    EXPECT_EQ(d.HasVideoFrame(), c.kept);
    EXPECT_EQ(d.LastSize(), c.kept ? c.size : 0);
  }
}

TEST_F(ModelFixture, EachPaintFollowsTheModeAndAFreshPictureComesFirst) {
  struct Case {
    int mode;
    bool held;
    Draw draw;
  };
  // Mode 0 ignores a held picture, mode 1 draws it if there is one, and 7 behaves like 2.
  for (const Case c : {Case{0, false, Draw::Normal}, Case{0, true, Draw::Normal}, Case{1, false, Draw::Normal},
                       Case{1, true, Draw::Picture}, Case{2, false, Draw::Closed}, Case{2, true, Draw::Closed},
                       Case{7, true, Draw::Closed}}) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.held);
    VideoDisplayModel d;
    d.SetHost(320, 240, true);
    d.Open();
    d.SetVideoModePic(c.mode);
    if (c.held) {
      const auto p = picture(5);
      ASSERT_TRUE(d.AddFrame(p.data(), static_cast<int32_t>(p.size())));
      // The paint right after a picture shows it, whatever the mode.
      std::vector<uint8_t> out;
      EXPECT_EQ(d.TakePaint(240, true, out).draw, Draw::Picture);
      EXPECT_EQ(out, p);
    }
    std::vector<uint8_t> out;
    // For rows with a picture this is the second paint, so the freshness is used up and the mode
    // decides.
    EXPECT_EQ(d.TakePaint(240, true, out).draw, c.draw);
  }
}

TEST_F(ModelFixture, ClosedThenVideoShowsThePictureAgain) {
  const auto p = picture(77);
  ASSERT_TRUE(m.AddFrame(p.data(), static_cast<int32_t>(p.size())));
  // Here the mode changes after the picture came, and the very next paint is already Closed; in
  // the table test above the mode was set first and the fresh picture won. The picture itself is
  // kept, as the return to mode 1 shows.
  m.SetVideoModePic(2);
  EXPECT_EQ(paint().draw, Draw::Closed);
  m.SetVideoModePic(1);
  EXPECT_EQ(paint().draw, Draw::Picture);
  EXPECT_EQ(shown, p);
  m.Close();
  EXPECT_FALSE(m.HasVideoFrame());
  EXPECT_EQ(paint().draw, Draw::Normal);
}

TEST_F(ModelFixture, LevelBarsHaveTheirGeometryAndAreDrawnOnce) {
  struct Case {
    int32_t level;
    int height;  // 0: no bar
  };
  // The height is the level's remainder by 20, and zero or negative levels give no bar: 25 gives
  // 5, 19 gives 19, 20 and 40 give 0.
  for (const Case c : {Case{0, 0}, Case{20, 0}, Case{40, 0}, Case{25, 5}, Case{-5, 0}, Case{19, 19}, Case{1, 1}}) {
    SCOPED_TRACE(c.level);
    VideoDisplayModel d;
    d.SetHost(320, 240, true);
    d.Open();
    d.SetVideoModePic(2);
    int32_t levels[9] = {};
    levels[4] = c.level;
    d.SetMicSpectrum(levels);
    // Depends on the level and not on the bar, so 20 counts as audio although nothing is drawn for
    // it.
    EXPECT_EQ(d.HaveAudio(), c.level > 0);
    std::vector<uint8_t> out;
    const auto first = d.TakePaint(240, true, out);
    if (c.height == 0) {
      EXPECT_TRUE(first.bars.empty());
    } else {
      ASSERT_EQ(first.bars.size(), 1u);
      // For level 25 in column 4 this is Bar{19, 232, 5, 5, 15}: x is 3 + 16 and y is 240 - 3 - 5.
      EXPECT_EQ(first.bars[0], (Bar{3 + 4 * 4, 240 - 3 - c.height, c.height, c.height, 20 - c.height}));
    }
    // Consumed: the next paint has no bars until new levels come.
    EXPECT_TRUE(d.TakePaint(240, true, out).bars.empty());
  }
}

TEST_F(ModelFixture, BarsWaitForTheirPictureAndLeaveWithZeroLevels) {
  m.SetVideoModePic(2);
  // All nine lie between 1 and 19, so every column has a bar, at x from 3 to 35.
  const int32_t levels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int before = updates.load();
  m.SetMicSpectrum(levels);
  EXPECT_GT(updates.load(), before);  // closed mode repaints for its bars
  // Without the level-bar picture nothing is drawn and nothing consumed.
  EXPECT_TRUE(paint(false).bars.empty());
  const auto bars = paint(true).bars;
  ASSERT_EQ(bars.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(bars[i].x, static_cast<int>(3 + 4 * i));
  m.SetMicSpectrum(levels);
  // Zeroing comes before any paint, so the levels just set must not be drawn afterwards.
  m.SetMicSpectrumZero();
  EXPECT_FALSE(m.HaveAudio());
  EXPECT_TRUE(paint().bars.empty());
}

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first; at + 3 must lie inside b. The top byte is widened to unsigned
// before the shift, since a promoted int could run into its sign bit. The bytes 36 84 03 00 (hex)
// give 230454.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST_F(ModelFixture, SnapshotIsABitmapOfTheHeldPicture) {
  testing_support::TempDir dir;
  // Before any picture: black, and still 1.
  ASSERT_EQ(m.CapPicture(dir / "black.bmp"), 1);
  const auto black = read_file(dir / "black.bmp");
  // 54 bytes of headers plus 320 * 240 * 3 = 230400 bytes of pixels.
  ASSERT_EQ(black.size(), 230454u);
  EXPECT_EQ(black[0], 'B');
  EXPECT_EQ(black[1], 'M');
  // Bitmap header fields: file size at 2, pixel offset at 10, width at 18, height at 22, bits per
  // pixel at 28.
  EXPECT_EQ(le32(black, 2), 230454u);
  EXPECT_EQ(le32(black, 10), 54u);
  EXPECT_EQ(le32(black, 18), 320u);
  EXPECT_EQ(le32(black, 22), 240u);
  EXPECT_EQ(black[28], 24);
  EXPECT_TRUE(std::all_of(black.begin() + 54, black.end(), [](uint8_t b) { return b == 0; }));
  std::vector<uint8_t> p(VideoDisplayModel::kPictureBytes);
  // Neighbouring bytes differ, so a snapshot shifted by a byte or with swapped colours would not
  // match.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(m.AddFrame(p.data(), static_cast<int32_t>(p.size())));
  ASSERT_EQ(m.CapPicture(dir / "shot.bmp"), 1);
  const auto shot = read_file(dir / "shot.bmp");
  ASSERT_EQ(shot.size(), 230454u);
  EXPECT_TRUE(std::equal(p.begin(), p.end(), shot.begin() + 54));
  // A name that is taken: 0, and the earlier picture stays as it was.
  std::vector<uint8_t> other(VideoDisplayModel::kPictureBytes, 0x11);
  // A different picture, so that an overwritten file would show in the comparison below.
  ASSERT_TRUE(m.AddFrame(other.data(), static_cast<int32_t>(other.size())));
  EXPECT_EQ(m.CapPicture(dir / "shot.bmp"), 0);
  EXPECT_EQ(read_file(dir / "shot.bmp"), shot);
  // A folder that cannot be written: 0, and nothing left behind.
  const auto ro = dir / "ro";
  std::filesystem::create_directory(ro);
  std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root may write despite the permission bits, so the check is left out for it.
  if (::geteuid() != 0) {
    EXPECT_EQ(m.CapPicture(ro / "shot.bmp"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(ro));
  }
  EXPECT_EQ(m.CapPicture(dir / "no-such-folder" / "shot.bmp"), 0);
  std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"black.bmp", "ro", "shot.bmp"}));
}

TEST_F(ModelFixture, PicturesFromAnotherThread) {
  // The sender's preview arrives on the capture thread while the UI paints.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Each picture is one repeated value, so a mixed one would hold two.
    auto p = picture(0);
    for (int i = 0; i < 200; ++i) {
      std::fill(p.begin(), p.end(), static_cast<uint8_t>(i));
      m.AddFrame(p.data(), static_cast<int32_t>(p.size()));
    }
    done = true;
  });
  while (!done.load()) {
    paint();
    // A picture is never torn: all its bytes are from one frame.
    if (!shown.empty()) {
      EXPECT_EQ(std::count(shown.begin(), shown.end(), shown[0]), static_cast<long>(shown.size()));
    }
  }
  worker.join();
  EXPECT_GE(updates.load(), 200);
}

}  // namespace
