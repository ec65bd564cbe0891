/*
 * Feeds small generated frames to the renderer and checks the pixels it presents and the bitmaps
 * it writes. Frames are built from top-down pixel functions into padded bottom-up BGR rows, and
 * the target turns the presented image top-down again, so both sides are compared in the same
 * coordinates. A renderer needs init, then a window whose target can be acquired, then start
 * before show() presents; Rig does these steps in that order. Expected images come from separate
 * arithmetic, the card function or a stored picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/include/Picshow.h"
#include "media/picshow/DibRender.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

namespace {

using media::DibRender;
using media::frame_row_bytes;

// An offscreen target: counts presents and keeps the last image top-down.
struct TestTarget {
  // Tests switch this to make acquisition fail at first and succeed later.
  bool can_acquire = true;
  int acquires = 0;
  int presents = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // top-down

  // A static function, so it fits a plain function pointer; the target object comes back through
  // ctx.
  static int acquire(void* ctx) {
    auto* t = static_cast<TestTarget*>(ctx);
    ++t->acquires;
    return t->can_acquire ? 1 : 0;
  }
  static void present(void* ctx, const uint32_t* px, int w, int h, int stride) {
    auto* t = static_cast<TestTarget*>(ctx);
    ++t->presents;
    t->width = w;
    t->height = h;
    t->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {  // rows arrive bottom-up
      // The stride is in bytes, so the row address is worked out on a byte pointer. Output row 0
      // reads row h - 1, the last one to arrive.
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(px) +
                                                          static_cast<size_t>(stride) * static_cast<size_t>(h - 1 - y));
      std::copy_n(row, w, t->pixels.begin() + static_cast<ptrdiff_t>(y) * w);
    }
  }
  // The returned struct holds this object's address, so the TestTarget must stay in place for as
  // long as a renderer uses it.
  PicshowTarget c() { return PicshowTarget{this, &acquire, &present}; }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A frame in the renderer's layout (bottom-up BGR rows with padding), from a
// top-down pixel function returning 0x00RRGGBB.
template <class Fn>
std::vector<uint8_t> make_frame(int w, int h, Fn pixel) {
  const size_t row = frame_row_bytes(w);
  // A renderer that took padding for pixels would show 0xEE bytes in the image.
  std::vector<uint8_t> f(row * static_cast<size_t>(h), 0xEE);  // padding is not zero on purpose
  for (int y = 0; y < h; ++y) {
    uint8_t* out = f.data() + row * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      // Blue is stored first: 0x112233 becomes the bytes 33 22 11.
      out[x * 3] = static_cast<uint8_t>(p & 0xFF);
      out[x * 3 + 1] = static_cast<uint8_t>((p >> 8) & 0xFF);
      out[x * 3 + 2] = static_cast<uint8_t>((p >> 16) & 0xFF);
    }
  }
  return f;
}

// Saves an image for inspection when a comparison fails. PPM rows run top-down in RGB order, so
// the target's pixels can go out in sequence. If the file cannot be opened it returns quietly, as
// the test has already failed by then.
void write_ppm(const std::string& name, const std::vector<uint32_t>& px, int w, int h) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (uint32_t p : px) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
  std::printf("wrote %s\n", path.c_str());
}

// A render set up and started on a test target.
struct Rig {
  // Declared before the renderer so that it is destroyed after it; the renderer is given callbacks
  // that point here.
  TestTarget target;
  DibRender render;
  // The order matters: start() is refused until set_window() has acquired a target.
  Rig(int fw, int fh, int dw, int dh) {
    render.init(fw, fh);
    auto t = target.c();
    render.set_window(&t, 0, 0, dw, dh);
    render.start();
  }
};

// The scaler's column (or row) for each destination index: (i * step) >> 16
// with step = src * 65536 / dst + 1, held at the last source index.
std::vector<int> expected_map(int src, int dst) {
  // The step is a 16.16 fixed-point number. From 320 to 640 it is 32,769, so index 1 maps to 0 and
  // index 2, at 65,538, to 1.
  const uint64_t step = (uint64_t(src) << 16) / uint64_t(dst) + 1;
  std::vector<int> m;
  // From 3 to 799 the step is 247, and index 798 gives 197,106 >> 16 = 3, one past the last
  // column, so it is held at 2.
  for (int i = 0; i < dst; ++i) m.push_back(static_cast<int>(std::min<uint64_t>((i * step) >> 16, src - 1)));
  return m;
}

TEST(DibRender, NearestMappingAndTheEdgeClamp) {
  struct Case {
    int fw, fh, dw, dh;
  };
  // 320 -> 640 repeats each pixel twice; 3 x 3 at 799 x 799 would read
  // column 3 at the right edge without the clamp.
  for (const Case c : {Case{320, 240, 640, 480}, Case{3, 3, 799, 599}, Case{7, 5, 13, 11}, Case{640, 480, 320, 240}}) {
    Rig rig(c.fw, c.fh, c.dw, c.dh);
    // Each pixel holds its own coordinates, x in the low 12 bits and y above them, so a wrong
    // pixel tells where it was read from.
    const auto frame = make_frame(c.fw, c.fh, [](int x, int y) { return uint32_t(x) | (uint32_t(y) << 12); });
    rig.render.show(frame.data());
    ASSERT_EQ(rig.target.presents, 1);
    const auto cols = expected_map(c.fw, c.dw);
    // Rows map in the frame's bottom-up order.
    const auto rows_bu = expected_map(c.fh, c.dh);
    for (int y = 0; y < c.dh; ++y) {
      // Two flips: the output row is turned bottom-up for the map, and the source row found is
      // turned back. From 5 rows to 11, output row 0 is bottom-up row 10, which maps to 4 and so
      // to source row 0.
      const int src_y = c.fh - 1 - rows_bu[static_cast<size_t>(c.dh - 1 - y)];
      for (int x = 0; x < c.dw; ++x)
        ASSERT_EQ(rig.target.at(x, y), uint32_t(cols[static_cast<size_t>(x)]) | (uint32_t(src_y) << 12))
            << c.fw << "x" << c.fh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y;
    }
  }
  // Fixed values check the helper itself, since an error shared by it and the scaler would not
  // show above.
  EXPECT_EQ(expected_map(320, 640)[1], 0);
  EXPECT_EQ(expected_map(320, 640)[2], 1);
  EXPECT_EQ(expected_map(3, 799).back(), 2);
}

TEST(DibRender, LargeDisplaysAreHeldAt800x600) {
  Rig rig(320, 240, 1024, 768);
  const auto frame = make_frame(320, 240, [](int, int) { return 0x112233u; });
  rig.render.show(frame.data());
  EXPECT_EQ(rig.target.width, 800);
  EXPECT_EQ(rig.target.height, 600);
  EXPECT_EQ(rig.render.display_width(), 800);
  EXPECT_EQ(rig.render.display_height(), 600);
  EXPECT_EQ(rig.render.header_width(), 800);
  // A second frame shows that the limit holds beyond the first one.
  rig.render.show(frame.data());
  EXPECT_EQ(rig.target.width, 800);
}

TEST(DibRender, EqualSizesCopyAndOddWidthsReadPaddedRows) {
  for (int w : {320, 322, 321, 323}) {
    Rig rig(w, 10, w, 10);
    // Rows are rounded up to four bytes: 322 pixels need 966 bytes and take 968, 321 need 963 and
    // take 964, while 320 fill their 960 exactly.
    EXPECT_EQ(frame_row_bytes(w), w == 322 ? 968u : static_cast<size_t>((w * 3 + 3) / 4 * 4));
    // Neighbouring columns differ by 7 and rows by 1, so a row read at the wrong offset gives
    // wrong values.
    const auto frame = make_frame(w, 10, [](int x, int y) { return uint32_t(x * 7 + y) & 0xFFFFFF; });
    rig.render.show(frame.data());
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(rig.target.at(x, y), uint32_t(x * 7 + y) & 0xFFFFFF) << w;
  }
}

TEST(DibRender, NothingPresentedBeforeWindowOrStart) {
  const auto frame = make_frame(32, 24, [](int, int) { return 0xFFu; });
  TestTarget target;
  DibRender r;
  r.init(32, 24);
  r.show(frame.data());  // no window
  auto t = target.c();
  ASSERT_TRUE(r.set_window(&t, 5, 6, 64, 48));
  r.show(frame.data());  // not started
  EXPECT_EQ(target.presents, 0);
  ASSERT_TRUE(r.start());
  r.show(frame.data());
  EXPECT_EQ(target.presents, 1);
  // A null frame is ignored even when the renderer is started.
  r.show(nullptr);
  EXPECT_EQ(target.presents, 1);
}

TEST(DibRender, TargetThatCannotBeAcquired) {
  TestTarget target;
  target.can_acquire = false;
  testing_support::TempDir dir;
  DibRender r;
  r.init(32, 24);
  auto t = target.c();
  EXPECT_FALSE(r.set_window(&t, 0, 0, 32, 24));
  // Start depends on an acquired target and does not try to get one itself; the count below leaves
  // no room for a third attempt.
  EXPECT_FALSE(r.start());
  r.snap(platform::from_utf8((dir / "a.bmp").string()));
  const auto frame = make_frame(32, 24, [](int, int) { return 0u; });
  r.show(frame.data());  // asks once more, then nothing at all
  // One attempt was made by set_window() and one by show().
  EXPECT_EQ(target.acquires, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bmp"));
  target.can_acquire = true;
  r.show(frame.data());  // acquired now: the snapshot is written, not yet presented (not started)
  EXPECT_TRUE(std::filesystem::exists(dir / "a.bmp"));
  // This succeeds without another set_window(), because the last show() acquired the target.
  EXPECT_TRUE(r.start());
  r.show(frame.data());
  EXPECT_EQ(target.presents, 1);
}

TEST(DibRender, InitRefusesBadSizes) {
  DibRender r;
  EXPECT_TRUE(r.init(320, 240));
  // The last two sizes show that the limit is on the area: 800 x 601 is 480,800 pixels and 1000 x
  // 481 is 481,000, both over 480,000.
  for (const auto& [w, h] : {std::pair{0, 240}, {320, 0}, {-1, 5}, {800, 601}, {1000, 481}}) {
    EXPECT_FALSE(r.init(w, h)) << w << "x" << h;
    // A refused size leaves the earlier one in force.
    EXPECT_EQ(r.header_width(), 320);
  }
  EXPECT_TRUE(r.init(800, 600));
  // Wider than 800 but exactly 480,000 pixels, so it is accepted.
  EXPECT_TRUE(r.init(1000, 480));
}

// The test card on a grid of 8 x 6 cells (40 px at 320 x 240, whole pixels
// at 640 x 480, 800 x 600 and 200 x 150): a corner mark in the top-left
// cell, colour bars over three rows of cells, a checkerboard of blocks over
// two, and a grey-to-blue gradient in the last.
uint32_t card(int x, int y, int w, int h) {
  // Cell numbers come from proportions, so the same card can be computed at any size: cx runs from
  // 0 to 7 and cy from 0 to 5.
  const int cx = x * 8 / w, cy = y * 6 / h;
  if (cx == 0 && cy == 0) return 0xFF0000;
  static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x101010};
  if (cy < 3) return bars[cx];
  if (cy < 5) return ((cx + cy) & 1) ? 0x2040C0 : 0xC08020;
  // Blue and green rise with x while red falls. At width 320 the left edge is 0xFF0000 and the
  // last column, where g is 254, is 0x01FEFE.
  const auto g = static_cast<uint32_t>(x * 255 / w);
  return g | (g << 8) | ((255 - g) << 16);
}

TEST(DibRender, GoldenCardAtEverySize) {
  const auto frame = make_frame(320, 240, [](int x, int y) { return card(x, y, 320, 240); });
  for (const auto& [w, h] : {std::pair{640, 480}, {800, 600}, {200, 150}, {320, 240}}) {
    Rig rig(320, 240, w, h);
    rig.render.show(frame.data());
    ASSERT_EQ(rig.target.presents, 1);
    size_t close = 0;
    std::vector<uint32_t> want;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The expected colour is computed at the output size, not scaled from the frame, so the
        // scaler is judged against an independent image.
        const uint32_t e = card(x, y, w, h), g = rig.target.at(x, y);
        want.push_back(e);
        bool ok = true;
        // Each of the three colour bytes may be off by 2, which absorbs small differences in the
        // gradient.
        for (int s = 0; s < 24; s += 8) ok = ok && std::abs(int((e >> s) & 0xFF) - int((g >> s) & 0xFF)) <= 2;
        close += ok;
      }
    const double share = double(close) / (double(w) * h);
    // One pixel in a hundred may differ, since nearest-pixel scaling can choose the neighbouring
    // cell at a colour border.
    EXPECT_GE(share, 0.99) << w << "x" << h;
    if (share < 0.99) {
      write_ppm("card_got_" + std::to_string(w) + ".ppm", rig.target.pixels, w, h);
      write_ppm("card_want_" + std::to_string(w) + ".ppm", want, w, h);
    }
  }
}

// 40 x 30 with a one-pixel grid, shown at 64 x 48: the committed image.
TEST(DibRender, OnePixelGridMatchesTheCommittedGolden) {
  const auto frame = make_frame(40, 30, [](int x, int y) {
    // Half the pixels are white; the others encode their column in red and row in green. The
    // largest values, 39 * 6 = 234 and 29 * 8 = 232, still fit a byte.
    return ((x + y) & 1) ? 0xFFFFFFu : uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x40u;
  });
  Rig rig(40, 30, 64, 48);
  rig.render.show(frame.data());
  std::FILE* f = std::fopen(CHAMBERLY_MEDIA_DATA "/grid_40x30_at_64x48.ppm", "rb");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0, max = 0;
  ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &max), 3);
  // fscanf stops right after the maximum value, so the single whitespace byte before the pixels
  // has to be skipped; otherwise each colour would be read one byte off.
  std::fgetc(f);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  std::vector<uint8_t> rgb(64 * 48 * 3);
  ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
  std::fclose(f);
  size_t mismatches = 0;
  for (size_t i = 0; i < 64 * 48; ++i) {
    const uint32_t want = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    // The whole 32-bit value is compared, so the unused top byte must be zero as well.
    mismatches += rig.target.pixels[i] != want;
  }
  EXPECT_EQ(mismatches, 0u);
  if (mismatches != 0) write_ppm("grid_got.ppm", rig.target.pixels, 64, 48);
}

TEST(DibRender, SnapshotIsTheFrameAsABitmap) {
  testing_support::TempDir dir;
  const auto frame = make_frame(320, 240, [](int x, int y) { return card(x, y, 320, 240); });
  Rig rig(320, 240, 800, 600);  // the file holds the frame's own size
  const auto path = dir / "snap.bmp";
  rig.render.snap(platform::from_utf8(path.string()));
  rig.render.show(frame.data());
  EXPECT_FALSE(rig.render.snapshot_pending());
  const std::string bmp = testing_support::read_bytes(path);
  // 54 header bytes and 240 rows of 960 bytes. The 800 x 600 display has no part in it.
  ASSERT_EQ(bmp.size(), 230454u);
  // Numbers are stored low byte first: 36 84 03 00 is 0x38436, or 230,454, and 40 01 is 320.
  const unsigned char header[54] = {
      'B', 'M', 0x36, 0x84, 0x03, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 230,454, offset 54
      40, 0, 0, 0, 0x40, 1, 0, 0, 0xF0, 0, 0, 0, 1, 0, 24, 0,  // 320 x 240, 1 plane, 24 bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bmp.substr(0, 54), std::string(reinterpret_cast<const char*>(header), 54));
  // The frame already has a bitmap's row order, colour order and padding, so its bytes must appear
  // unchanged.
  EXPECT_EQ(bmp.substr(54), std::string(frame.begin(), frame.end()));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"snap.bmp"});  // no temporary left behind
  // Kept for a look with `file`.
  std::filesystem::copy_file(path, std::filesystem::temp_directory_path() / "picshow_snapshot.bmp",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST(DibRender, SnapshotRetriedUntilTheFolderExistsAndClearedByStart) {
  testing_support::TempDir dir;
  const auto frame = make_frame(20, 10, [](int, int) { return 0x808080u; });
  Rig rig(20, 10, 20, 10);
  // The folder does not exist yet, so writing fails and the request has to survive both frames.
  const auto path = dir / "later" / "snap.bmp";
  rig.render.snap(platform::from_utf8(path.string()));
  rig.render.show(frame.data());
  rig.render.show(frame.data());
  EXPECT_TRUE(rig.render.snapshot_pending());
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::create_directory(dir / "later");
  rig.render.show(frame.data());
  EXPECT_FALSE(rig.render.snapshot_pending());
  // Ten rows of 20 pixels at three bytes, which need no padding.
  EXPECT_EQ(std::filesystem::file_size(path), 54u + 10 * 60);

  rig.render.snap(platform::from_utf8((dir / "missing" / "x.bmp").string()));
  EXPECT_TRUE(rig.render.snapshot_pending());
  // Starting again drops a request that has not been written yet.
  rig.render.start();
  EXPECT_FALSE(rig.render.snapshot_pending());
  // Empty and over-long paths are ignored.
  rig.render.snap(u"");
  EXPECT_FALSE(rig.render.snapshot_pending());
  rig.render.snap(std::u16string(261, u'a'));
  EXPECT_FALSE(rig.render.snapshot_pending());
  // With the slash this is exactly 260 characters, the longest path taken; one more was refused
  // above. Only the pending flag is checked, as no frame follows.
  rig.render.snap(u"/" + std::u16string(259, u'a'));
  EXPECT_TRUE(rig.render.snapshot_pending());
}

TEST(PicshowExports, NullHandlesAndAFrame) {
  // On a null handle, calls with a result answer 0 and the others simply return.
  EXPECT_EQ(InitVideo(nullptr, 320, 240), 0);
  EXPECT_EQ(SetWindow(nullptr, nullptr, 0, 0, 1, 1), 0);
  PicshowResize(nullptr, 1, 1);
  EXPECT_EQ(VideoStart(nullptr), 0);
  ShowVideo(nullptr, nullptr);
  VideoSnap(nullptr, u"x.bmp");
  DestroyVideoHandle(nullptr);

  void* h = CreateVideoHandle();
  ASSERT_NE(h, nullptr);
  TestTarget target;
  auto t = target.c();
  EXPECT_EQ(InitVideo(h, 16, 8), 1);
  EXPECT_EQ(VideoStart(h), 0);  // no target yet
  EXPECT_EQ(SetWindow(h, &t, 0, 0, 16, 8), 1);
  EXPECT_EQ(VideoStart(h), 1);
  // A null path on a valid handle must be harmless to the frames shown next.
  VideoSnap(h, nullptr);
  const auto frame = make_frame(16, 8, [](int x, int) { return uint32_t(x); });
  ShowVideo(h, frame.data());
  // Only the display size changes. The frame stays 16 x 8, so the same buffer can be shown again
  // and comes out 32 wide.
  PicshowResize(h, 32, 16);
  ShowVideo(h, frame.data());
  EXPECT_EQ(target.presents, 2);
  EXPECT_EQ(target.width, 32);
  DestroyVideoHandle(h);
}

}  // namespace
