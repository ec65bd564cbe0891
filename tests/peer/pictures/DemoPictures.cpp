/*
 * Fills a program folder with generated pictures, XML lists and HTML pages. Internally plan()
 * pairs relative file names with writer closures; write_all() runs those closures, while
 * file_names() reads just the names. Pictures are drawn with QPainter when their closure runs,
 * whereas text bodies are built while the plan is made. GIFs go through write_gif(), still
 * pictures through QImage, and some lists through EncryptBufferToFile with the caller's key. Gift
 * pictures are written outside the plan, and write_app_list() replaces a file that write_all()
 * also writes, so it has to run after it.
 */
#include "tests/peer/pictures/DemoPictures.h"

#include "common/AES.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <fstream>
#include <map>
#include <stdexcept>

namespace demo_pictures {
namespace fs = std::filesystem;

namespace {

// The frames of one animation must share a size, because write_gif() takes width and height from
// the first and reads the others with them.
struct Frame {
  QImage image;
  int delay_cs = 20;  // hundredths of a second
};

// Callers of the public functions see a failed write as std::runtime_error naming the path.
[[noreturn]] void fail(const fs::path& file) { throw std::runtime_error("demo_pictures: cannot write " + file.string()); }

// The error_code overload keeps create_directories from throwing its own exception type, so a
// failure here ends in fail() like the other write errors. A folder that already exists is no
// error.
void make_parent(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) fail(file);
}

QImage canvas(int w, int h) {
  // A QImage built from a size starts with uninitialised pixels, so the fill is needed before
  // anything is drawn.
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// GIF frames are drawn without smoothing, so that a handful of exact colours
// makes the palette; PNG pictures may be smooth.
QFont pixel_font(int pixels, bool smooth) {
  // Qt needs a QGuiApplication to exist before fonts are used, so the drawings with text depend on
  // one. The size is set in pixels, not points, so that the screen's resolution does not change
  // the pictures.
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(pixels);
  font.setBold(true);
  font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

// Leaves the painter's font and pen changed; the callers here draw their text last, so no later
// shape picks them up.
void centred_text(QPainter& p, const QRect& r, const QString& text, int pixels, const QColor& colour, bool smooth) {
  p.setFont(pixel_font(pixels, smooth));
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, text);
}

// One palette for all frames: index 0 is transparent when any pixel is; the
// exact colours follow, or a 6 x 6 x 6 cube when there are more than fit.
void write_gif(const fs::path& file, const std::vector<Frame>& frames) {
  // Works in two passes: the first collects the colours of all frames to settle one global
  // palette, the second maps pixels to palette indices and writes them row by row. `frames` must
  // hold at least one frame, since front() is read unconditionally.
  make_parent(file);
  const int w = frames.front().image.width();
  const int h = frames.front().image.height();
  // Ordered by colour value, so the same pictures give the same palette order on every run. The
  // indices stay 0 until the palette is laid out below.
  std::map<QRgb, int> index;
  bool transparent = false;
  for (const auto& f : frames) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const QRgb c = f.image.pixel(x, y);
        // GIF pixels are either clear or solid, so alpha is cut at 128: 127 becomes transparent,
        // 128 becomes solid.
        if (qAlpha(c) < 128) {
          transparent = true;
        } else {
          // Forcing alpha to 255 makes half-clear and solid pixels of one colour share an entry:
          // 0x80FF0000 and 0xFFFF0000 both become 0xFFFF0000.
          index.emplace(c | 0xFF000000u, 0);
        }
      }
    }
  }
  const int first = transparent ? 1 : 0;
  // The transparent entry counts towards the 256 limit: 256 solid colours fit exactly when nothing
  // is clear, but switch to the cube when one pixel is.
  const bool cube = index.size() + size_t(first) > 256;
  std::vector<GifColorType> colours(size_t(first), GifColorType{0, 0, 0});
  if (cube) {
    for (int i = 0; i < 216; ++i) {
      // Position i stands for 36 * red + 6 * green + blue, each a step from 0 to 5. For i = 100
      // the steps are 2, 4 and 4, giving the colour (102, 204, 204).
      colours.push_back({GifByteType(i / 36 * 51), GifByteType(i / 6 % 6 * 51), GifByteType(i % 6 * 51)});
    }
  } else {
    for (auto& [c, i] : index) {
      // The index is read before the push, so it equals the position the colour is about to take,
      // after the transparent entry if there is one.
      i = int(colours.size());
      colours.push_back({GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))});
    }
  }
  const auto index_of = [&](QRgb c) -> GifPixelType {
    // Index 0 is returned only when the first pass saw such a pixel too, and then entry 0 is
    // reserved. Both tests must keep the same threshold, or clear pixels would take the first real
    // colour.
    if (qAlpha(c) < 128) return 0;
    // at() cannot miss as long as the key is masked exactly as in the first pass.
    if (!cube) return GifPixelType(index.at(c | 0xFF000000u));
    // Adding 25 rounds to the nearest step of 51: 127 gives 152 / 51 = 2 (102), 130 gives 155 / 51
    // = 3 (153), and 255 gives 5, the highest step.
    const auto step = [](int v) { return (v + 25) / 51; };
    return GifPixelType(first + step(qRed(c)) * 36 + step(qGreen(c)) * 6 + step(qBlue(c)));
  };
  // GIF colour tables have a power of two as size, with at least two entries, and GifMakeMapObject
  // refuses other counts. Five colours need 3 bits and are padded to 8; the cube with its
  // transparent entry, 217, is padded to 256.
  int bits = 1;
  while ((1 << bits) < int(colours.size())) ++bits;
  // The black padding is never referred to by a pixel, because index_of() returns only positions
  // filled before this point.
  colours.resize(size_t(1) << bits, GifColorType{0, 0, 0});

  int error = 0;
  // `false` turns off the test for an existing file, so an older picture is overwritten.
  GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
  if (gif == nullptr) fail(file);
  // Asks for GIF89a, the version that has the extension blocks written below. It must be set
  // before the screen descriptor, as the header goes out with that call.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  // From here on `ok` gathers the results: after the first failure the remaining writes are
  // skipped, but control still reaches the clean-up at the end.
  bool ok = map != nullptr && EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK;
  // Loop forever: the application block "NETSCAPE2.0" with count 0.
  static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // The leading 1 is the sub-block's id; the two bytes after it are the loop count, low byte
  // first.
  static const GifByteType loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  // One row buffer serves all frames and is filled afresh before each EGifPutLine.
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (const auto& f : frames) {
    if (!ok) break;
    GraphicsControlBlock gcb{};
    // Each frame replaces the last whole, transparent parts included.
    gcb.DisposalMode = transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    gcb.DelayTime = f.delay_cs;
    // The reason index 0 is kept free in the palette: the viewer skips that index when it paints a
    // frame.
    gcb.TransparentColor = transparent ? 0 : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // The graphics control extension applies to the image that follows it, so it has to be written
    // before each image descriptor. The null map makes the frame use the global palette.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) {
      for (int x = 0; x < w; ++x) line[size_t(x)] = index_of(f.image.pixel(x, y));
      ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
  }
  if (map != nullptr) GifFreeMapObject(map);
  // The close stands first in the condition so that it runs even when `ok` is already false; the
  // file handle is released before fail() throws. A failing close counts as a failed write too.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) fail(file);
}

// Bitmaps have no transparency: they are drawn over white.
void write_image(const fs::path& file, const QImage& image, const char* format) {
  // `format` is both the name handed to Qt and the switch for the white ground. The comparison is
  // exact, so it has to be passed as "BMP" in capitals; the file's extension plays no part.
  make_parent(file);
  QImage out = image;
  if (std::string_view(format) == "BMP") {
    out = QImage(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    // The inner block ends the painter before save() reads the image.
    QPainter p(&out);
    p.drawImage(0, 0, image);
  }
  if (!out.save(QString::fromStdString(file.string()), format)) fail(file);
}

void write_text(const fs::path& file, const std::string& text) {
  make_parent(file);
  // Binary mode keeps line ends as given, so texts with "\r\n" and those with "\n" reach the disk
  // unchanged on any platform.
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Flushing brings out write errors that buffering would hide until the destructor, where they
  // would be lost. A file that could not be opened is caught here as well, since the stream is
  // already in its failed state.
  if (!out.flush()) fail(file);
}

void write_encrypted(const fs::path& file, const std::string& text, std::u16string_view key_text) {
  make_parent(file);
  // Only a view of the bytes of `text`, without a copy; it is valid for this call because `text`
  // outlives it.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EncryptBufferToFile(bytes, file, key_text, kAESKey128, 0644);
}

QColor hue(int degrees, int saturation = 190, int value = 235) {
  // The double modulo brings any angle into the 0 to 359 that fromHsv accepts, negative ones
  // included: -30 becomes 330, 416 becomes 56.
  return QColor::fromHsv(((degrees % 360) + 360) % 360, saturation, value);
}

// ---- pictures

// A round face; frame 0 has open eyes, frame 1 blinks. Each number has its
// own colour and mouth, so that a test and a viewer can tell them apart.
std::vector<Frame> emoticon(int n) {
  // Numbers start at 1. Face 1 gets hue 45 and saturation 170; face 13, the first of the second
  // dozen, gets 416, that is 56, and 145. The saturation stays valid up to n = 84 and would turn
  // negative after that.
  std::vector<Frame> frames;
  for (int blink = 0; blink < 2; ++blink) {
    QImage image = canvas(24, 24);
    QPainter p(&image);
    p.setPen(QColor(90, 60, 20));
    // Twelve hues; each further dozen a little turned and paler.
    const int dozen = (n - 1) / 12;
    p.setBrush(hue(30 * (n - 1) + 45 + 11 * dozen, 170 - 25 * dozen, 250));
    p.drawEllipse(1, 1, 21, 21);
    p.setPen(QColor(40, 30, 20));
    p.setBrush(QColor(40, 30, 20));
    if (blink == 0) {
      p.drawRect(7, 8, 2, 3);
      p.drawRect(15, 8, 2, 3);
    } else {
      p.drawLine(6, 10, 9, 10);
      p.drawLine(14, 10, 17, 10);
    }
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. 200 to 340
    // degrees is thus the lower part of the ellipse, a smile, and 20 to 160 the upper part, a
    // frown.
    switch (n % 4) {
      case 0: p.drawArc(7, 11, 10, 7, 200 * 16, 140 * 16); break;      // smile
      case 1: p.drawEllipse(10, 14, 4, 4); break;                       // "o"
      case 2: p.drawLine(8, 16, 15, 16); break;                         // flat
      default: p.drawArc(7, 15, 10, 6, 20 * 16, 140 * 16); break;       // frown
    }
    p.end();
    // Eyes open for 1.5 seconds, shut for 0.2.
    frames.push_back({image, blink == 0 ? 150 : 20});
  }
  return frames;
}

// A small badge with a text, `frames` frames whose shine moves across it.
std::vector<Frame> badge(int w, int h, const QColor& colour, const QString& text, int frames, bool round) {
  std::vector<Frame> out;
  for (int f = 0; f < frames; ++f) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setPen(colour.darker(160));
    // Frame 0 keeps the exact colour, the later ones are brightened by 15 percent each. A
    // single-frame badge is therefore a plain still, which plan() uses for the app icons.
    p.setBrush(f == 0 ? colour : colour.lighter(100 + 15 * f));
    if (round) {
      p.drawEllipse(0, 0, w - 1, h - 1);
    } else {
      p.drawRect(0, 0, w - 1, h - 1);
    }
    // The shine advances in equal parts of the width: with w = 16 and three frames it is 0, 5 and
    // 10, drawn at columns 1, 6 and 11.
    const int shine = (w * f) / std::max(1, frames);
    p.setPen(colour.lighter(170));
    if (frames > 1) p.drawLine(shine + 1, 1, shine + 1, h - 2);
    // Drawn after the shine so that the line does not cross the letters.
    centred_text(p, QRect(0, 0, w, h), text, h - 5, Qt::white, false);
    p.end();
    out.push_back({image, f == 0 ? 80 : 15});
  }
  return out;
}

// A five-pointed star.
std::vector<Frame> star(int size, const QColor& colour, const QString& text, int frames) {
  std::vector<Frame> out;
  for (int f = 0; f < frames; ++f) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
      // Even corners lie on the outer circle, odd ones on the inner: for size 54 the radii are
      // 26.5 and 12.
      const double r = (i % 2 == 0 ? size / 2.0 - 0.5 : size / 4.5);
      // Corners are 36 degrees apart. Starting at -90 degrees puts the first tip at the top,
      // because y grows downwards in the image.
      const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
      const QPointF pt(size / 2.0 + r * std::cos(a), size / 2.0 + r * std::sin(a));
      if (i == 0) {
        path.moveTo(pt);
      } else {
        path.lineTo(pt);
      }
    }
    path.closeSubpath();
    p.setPen(colour.darker(150));
    p.setBrush(colour.lighter(100 + 20 * f));
    p.drawPath(path);
    if (!text.isEmpty()) centred_text(p, QRect(0, 1, size, size), text, size / 2, Qt::white, false);
    p.end();
    out.push_back({image, f == 0 ? 80 : 15});
  }
  return out;
}

// A ring around an avatar (drawn over it), open in the middle.
std::vector<Frame> consume_ring(int level) {
  std::vector<Frame> out;
  for (int f = 0; f < 2; ++f) {
    QImage image = canvas(32, 32);
    QPainter p(&image);
    // Levels 0 to 6, as plan() asks for, give hues 0 to 300 in steps of 50, so no two rings share
    // a colour.
    QPen pen(f == 0 ? hue(50 * level) : hue(50 * level).lighter(140));
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 1, 29, 29);
    p.end();
    out.push_back({image, f == 0 ? 80 : 15});
  }
  return out;
}

// A plain square icon with one character, for PNG tips and stores.
QImage icon(int size, const QColor& colour, const QString& text) {
  // An empty `text` leaves just the coloured shape, as for noSpeak.png. The letter height follows
  // the size: 16 gives 12 pixels, 52 gives 48.
  QImage image = canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 4.0, size / 4.0);
  centred_text(p, QRect(0, 0, size, size), text, size - 4, Qt::white, true);
  p.end();
  return image;
}

// 320 x 240 of `ground` with an outline in `line`: a camera, or a loudspeaker.
QImage panel_background(const QColor& ground, const QColor& line, bool camera) {
  // Opaque from the start, so the white ground that write_image() puts under bitmaps never shows.
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(ground);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(line, 4));
  p.setBrush(Qt::NoBrush);
  if (camera) {
    p.drawRoundedRect(QRect(100, 85, 90, 70), 8, 8);
    // The lens hood starts at x = 190, the right edge of the body drawn before it (100 + 90), so
    // the two outlines meet.
    p.drawPolygon(QPolygon({QPoint(190, 105), QPoint(225, 88), QPoint(225, 152), QPoint(190, 135)}));
    p.drawEllipse(QPoint(145, 120), 18, 18);
  } else {
    p.drawRect(QRect(110, 100, 30, 40));
    p.drawPolygon(QPolygon({QPoint(140, 100), QPoint(175, 75), QPoint(175, 165), QPoint(140, 140)}));
    // From -50 degrees over a span of 100, so both arcs bulge to the right like sound leaving the
    // cone.
    p.drawArc(QRect(180, 95, 30, 50), -50 * 16, 100 * 16);
    p.drawArc(QRect(185, 80, 50, 80), -50 * 16, 100 * 16);
  }
  return image;
}

// 3 x 20: red at the top row to green at the bottom.
QImage level_strip() {
  QImage image(3, 20, QImage::Format_RGB32);
  for (int y = 0; y < 20; ++y) {
    // Red and green trade places in integer steps: row 0 is (255, 0, 0), row 10 is (120, 134, 0),
    // row 19 is (0, 255, 0).
    for (int x = 0; x < 3; ++x) image.setPixelColor(x, y, QColor(255 * (19 - y) / 19, 255 * y / 19, 0));
  }
  return image;
}

QImage avatar(int id) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(hue(id * 37, 60, 245));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Half a turn from the ground's hue, so the figure stands out for any id.
  p.setBrush(hue(id * 37 + 180, 150, 170));
  p.drawEllipse(QRectF(10, 5, 12, 12));
  // Reaches down to y = 41 in a picture 32 high; the lower edge cuts it off, leaving shoulders.
  p.drawEllipse(QRectF(4, 19, 24, 22));
  p.end();
  return image;
}

// `id` runs from 1 to kSealCount, since it picks the word at id - 1. Frame and text share one hue,
// which wraps for the sixth seal: 360 becomes 0. The text height scales with the seal, 20 pixels
// at h = 36 and 12 at h = 22.
QImage seal(int id, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(hue(id * 60, 220, 200));
  pen.setWidth(2);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 4, 4);
  static const std::array<const char16_t*, kSealCount> kWords{u"优秀", u"勤奋", u"新人", u"达人", u"明星", u"元老"};
  centred_text(p, QRect(0, 0, w, h), QString::fromStdU16String(kWords[size_t(id - 1)]), h * 5 / 9,
               hue(id * 60, 220, 200), true);
  p.end();
  return image;
}

// ---- lists

struct Tip {
  // The extension decides how plan() draws the entry: ".gif" gives a round two-frame badge,
  // anything else a still icon.
  const char* file;
  const char16_t* text;
  int hue;
};

// The tip table of the chat lines, and the two pictures named beside it.
const std::vector<Tip>& tips() {
  static const std::vector<Tip> k{
      {"private.png", u"私", 280},   {"roomnotice.png", u"公", 30}, {"xitong.gif", u"系", 210},
      {"smalltrumpet.gif", u"喇", 35}, {"bigtrumpet.gif", u"喇", 0}, {"gold.gif", u"金", 48},
      {"tipg.png", u"提", 120},      {"sendgift.png", u"礼", 330},  {"give.gif", u"赠", 340},
      {"gonggao.png", u"告", 25},    {"500.png", u"5", 0},          {"roombroad.png", u"播", 200},
      {"guan.gif", u"管", 355},      {"game.gif", u"戏", 170},      {"AppTip.png", u"应", 220},
      {"bonus.gif", u"奖", 10},      {"redpacket.gif", u"红", 0},
  };
  return k;
}

// The position is the user level's id, and level_list() and the rights tables count on that; the
// last one, 15, is singled out there.
const std::array<const char16_t*, 16> kUserLevels{u"游客", u"普通", u"守麦", u"注册", u"VIP1", u"VIP2",
                                                  u"VIP3", u"VIP4", u"VIP5", u"紫金", u"黄金", u"铂金",
                                                  u"钻石", u"王者", u"霸王", u"讲师"};
// Both counts include id 0, which gets an empty name in the level list and has no entry as a
// manager in the rights files.
constexpr int kManagerLevels = 28;
constexpr int kSpecialLevels = 21;

std::string utf8(const char16_t* s) { return QString::fromStdU16String(s).toStdString(); }

// `name` goes into the XML as it is, so it must not contain characters such as "<" or "&".
std::string level_entry(int type, int id, int main_order, int level_order, const std::string& name) {
  return "<level><type>" + std::to_string(type) + "</type><id>" + std::to_string(id) + "</id><mainorder>" +
         std::to_string(main_order) + "</mainorder><levelorder>" + std::to_string(level_order) +
         "</levelorder><name>" + name + "</name></level>\n";
}

// The level list: user levels sort by level, managers above every user
// level, higher managers first.
std::string level_list() {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<levels>\n";
  // Level 15 gets main order 9, one more than the largest a manager reaches below; the other user
  // levels share 1.
  for (int i = 0; i < 16; ++i) x += level_entry(1, i, i == 15 ? 9 : 1, i % 10, utf8(kUserLevels[size_t(i)]));
  for (int i = 0; i < kManagerLevels; ++i) {
    // The main order rises with the manager id until 6 and then stays: manager 3 gets 5, managers
    // 6 to 27 all get 8.
    x += level_entry(2, i, i == 0 ? 0 : 2 + std::min(i, 6), i % 10, i == 0 ? "" : "管理" + std::to_string(i));
  }
  for (int i = 0; i < kSpecialLevels; ++i) x += level_entry(3, i, 0, i == 0 ? 0 : 1, i == 0 ? "" : "特" + std::to_string(i));
  return x + "</levels>\n";
}

// A right set as the rights files store it: right n is bit 0x80 >> (n % 8)
// of byte n / 8 of the little-endian value.
uint32_t rights(std::initializer_list<int> numbers) {
  uint32_t v = 0;
  // For rights 6 and 14: 0x80 >> 6 is 0x02 in byte 0, and the same bit in byte 1 is 0x0200,
  // together 0x0202 or 514. Numbers must lie in 0 to 31, or the shift leaves the 32-bit value.
  for (int n : numbers) v |= uint32_t(0x80u >> (n % 8)) << (8 * (n / 8));
  return v;
}
constexpr uint32_t kAllRights = 0xFFFFFFFFu;

// Frame `i` of the demo's firework: sparks on rays from the centre, further
// out and fainter frame by frame.
constexpr int kFireFrames = 12;
QImage firework(int i) {
  constexpr int kSize = 240;
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Grows from 12 in the first frame to 111 in the last; with the largest spark's radius of 4 this
  // stays inside the half width of 120.
  const double radius = 12.0 + 9.0 * i;
  // Dividing by two more than the frame count keeps the last frame visible: for i = 11 alpha is
  // 255 - 200 = 55.
  const int alpha = 255 - i * 255 / (kFireFrames + 2);
  for (int ray = 0; ray < 24; ++ray) {
    const double angle = ray * 2 * 3.14159265358979 / 24;
    const QColor colour = QColor::fromHsv((ray * 37 + i * 9) % 360, 220, 255, alpha);
    // Three sparks per ray, each 8 pixels behind the one before, smaller and lighter, so they read
    // as a tail.
    for (int k = 0; k < 3; ++k) {
      const double r = radius - k * 8;
      // In frame 0 the third spark would sit at 12 - 16 = -4, on the opposite side of the centre,
      // so it is left out.
      if (r <= 0) continue;
      p.setBrush(colour.lighter(100 + 20 * k));
      const QPointF at(kSize / 2 + r * std::cos(angle), kSize / 2 + r * std::sin(angle));
      p.drawEllipse(at, 4.0 - k, 4.0 - k);
    }
  }
  return image;
}

// A negative `id_to` leaves the target element out, as room rights need; 0 is a real target, the
// first user level. The set is written as an unsigned decimal, so all rights become 4294967295.
std::string right_entry(int type, int id, uint32_t authority, int id_to = -1) {
  std::string x = "<item><type>" + std::to_string(type) + "</type><id>" + std::to_string(id) + "</id>";
  if (id_to >= 0) x += "<idTo>" + std::to_string(id_to) + "</idTo>";
  return x + "<authority>" + std::to_string(authority) + "</authority></item>\n";
}

// Room rights: VIP levels may ask for private mics (14) and search the hall
// (6); lecturers and managers hold every right (hidden members, 9; red
// names, 15), temporary managers a few.
std::string room_rights() {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  // Levels 0 to 3 get an explicit 0 rather than no entry; 4 to 14 get the two rights, 514 as a
  // number.
  for (int u = 0; u < 16; ++u) x += right_entry(1, u, u == 15 ? kAllRights : u >= 4 ? rights({6, 14}) : 0);
  for (int m = 1; m < kManagerLevels; ++m) x += right_entry(2, m, m == 1 ? rights({4, 9, 15}) : kAllRights);
  return x + "</config>\n";
}

// Operation rights: a manager may act on every user and on lower managers,
// except the room manager (level 2), who holds a few rights over plain
// members only (kick, mute, profile, mics, money, horns, address, address
// ban); plain members may look at each other's profile.
std::string operation_rights() {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  const uint32_t room_manager = rights({3, 4, 5, 6, 10, 12, 13, 15});
  for (int m = 1; m < kManagerLevels; ++m) {
    for (int u = 0; u < 16; ++u) x += right_entry(4, m, m == 2 ? room_manager : kAllRights, u);
    // Strictly lower managers only: manager 5 gets all rights over 1 to 4 and 0 over itself and
    // those above. Manager 2 gets 0 over every manager, manager 1 included.
    for (int t = 1; t < kManagerLevels; ++t) x += right_entry(3, m, t < m && m != 2 ? kAllRights : 0, t);
  }
  for (int u = 0; u < 16; ++u) {
    // Right 5 alone is 0x80 >> 5, so each pair is written with authority 4.
    for (int v = 0; v < 16; ++v) x += right_entry(1, u, rights({5}), v);
  }
  return x + "</config>\n";
}

std::string face_list() {
  // Only the count follows kFaceCount; the id ranges are fixed text.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><faceinfo count=\"" + std::to_string(kFaceCount) +
         "\" imagetype=\"1\"/><normal startid=\"0\" endid=\"100\"/><vip startid=\"101\" endid=\"150\"/>"
         "<guizu startid=\"151\" endid=\"200\"/></config>\n";
}

// A picker page: a table of item links ("vxp://<kind>=<id>|<name>"), each
// showing its picture.
std::string item_page(const std::string& kind, const std::vector<int>& ids, const std::string& picture_suffix,
                      int width, int height) {
  std::string x = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                  "body{margin:2px;background:#fff}table{border-collapse:collapse}"
                  "td{border:1px solid #e3e8ef;padding:2px;text-align:center}"
                  "img{display:block;border:0}</style></head><body><table><tr>";
  int column = 0;
  for (int id : ids) {
    // The row is broken before the sixteenth item, not after the fifteenth, so a list of exactly
    // 15 leaves no empty row behind.
    if (column == 15) {
      x += "</tr><tr>";
      column = 0;
    }
    ++column;
    const std::string n = std::to_string(id);
    x += "<td><a id=\"i" + n + "\" href=\"vxp://" + kind + "=" + n + "|" + n + "\"><img src=\"" + n + picture_suffix +
         "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"></a></td>";
  }
  return x + "</tr></table></body></html>\n";
}

// Both ends are included; the result is empty when `from` is above `to`.
std::vector<int> range_ids(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

std::string seal_list() {
  static const std::array<const char*, kSealCount> kNames{"优秀学员", "勤奋学员", "新人", "达人", "明星", "元老"};
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  // The group comes from SealGroup(), which plan() also uses to sort seals onto the picker pages,
  // so list and pages agree. Prices rise by 100 per seal.
  for (int i = 1; i <= kSealCount; ++i) {
    x += "<SealItem SealID=\"" + std::to_string(i) + "\" SealName=\"" + kNames[size_t(i - 1)] + "\" SealPrice=\"" +
         std::to_string(100 * i) + "\" ShowTime=\"60\" GroupID=\"" + std::to_string(SealGroup(i)) +
         "\" Notick=\"false\" ExchangePercent=\"100\"/>\n";
  }
  return x + "</config>\n";
}

struct GiftPicture {
  int id;
  const char16_t* word;
  int hue;
};

// One per gift of the demo's list (tests/peer/demo/pages/GiftList.txt).
const std::vector<GiftPicture>& gift_pictures() {
  // The order here is the order gift_ids() returns, and the ids become the file names in
  // write_gift_pictures().
  static const std::vector<GiftPicture> gifts = {
      {1, u"花", 350},   {2, u"礼", 40},    {401, u"烟", 10},  {413, u"焰", 30},  {102, u"掌", 60},  {103, u"娃", 300},
      {10, u"咖", 25},   {11, u"酒", 45},   {20, u"玫", 340},  {21, u"巧", 20},   {22, u"戒", 200}, {30, u"车", 0},
      {31, u"艇", 210},  {32, u"堡", 270},  {777, u"星", 55},  {888, u"树", 120},
  };
  return gifts;
}

std::string app_list(const std::string& site) {
  // `site` is put directly before "/apps/..." and is not escaped, so it should come without a
  // final slash and without XML's special characters.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
         "<item><id>100</id><name>红包</name><width>300</width><height>400</height><isweb>false</isweb>"
         "<url></url></item>\n"
         "<item><id>1</id><name>道具</name><width>300</width><height>200</height><isweb>false</isweb>"
         "<url></url></item>\n"
         "<item><id>201</id><name>行情</name><width>640</width><height>420</height><isweb>true</isweb>"
         "<url>" + site + "/apps/quote.html</url><usescrollbars>false</usescrollbars></item>\n"
         "<item><id>202</id><name>投票</name><width>420</width><height>320</height><isweb>true</isweb>"
         "<url>" + site + "/apps/vote.html</url></item>\n"
         "</config>\n";
}

// `name` is relative to the program folder; `write` is given the full path by write_all().
struct Planned {
  fs::path name;
  std::function<void(const fs::path&)> write;
};

// The helpers below hold `out` by reference and are used only inside this function. The closures
// they store run after it has returned, so those capture by value.
std::vector<Planned> plan(std::u16string_view key_text) {
  std::vector<Planned> out;
  const auto gif = [&](fs::path name, std::function<std::vector<Frame>()> draw) {
    out.push_back({std::move(name), [draw](const fs::path& f) { write_gif(f, draw()); }});
  };
  const auto png = [&](fs::path name, std::function<QImage()> draw, const char* format = "PNG") {
    out.push_back({std::move(name), [draw, format](const fs::path& f) { write_image(f, draw(), format); }});
  };
  const auto text = [&](fs::path name, std::string body) {
    out.push_back({std::move(name), [body](const fs::path& f) { write_text(f, body); }});
  };
  // An owned copy, because the view's text may be gone when a stored closure runs.
  const std::u16string key(key_text);
  const auto encrypted = [&](fs::path name, std::string body) {
    out.push_back({std::move(name), [body, key](const fs::path& f) { write_encrypted(f, body, key); }});
  };

  // Names are made at once, but the faces are drawn only when the closure runs.
  for (int n = 1; n <= kEmotionCount; ++n) gif("Emotion/" + std::to_string(n) + ".gif", [n] { return emoticon(n); });
  text("Emotion/EmConfig.Ini", kEmotionConfig);
  // The picker's pages: 默认 1-40, VIP 41-50 and 51-55, noble 56-60.
  text("Emotion/11.html", item_page("Emotion", range_ids(1, 40), ".gif", 24, 24));
  text("Emotion/21.html", item_page("Emotion", range_ids(41, 50), ".gif", 24, 24));
  text("Emotion/22.html", item_page("Emotion", range_ids(51, 55), ".gif", 24, 24));
  text("Emotion/31.html", item_page("Emotion", range_ids(56, 60), ".gif", 24, 24));
  text("system/Filter.txt", "坏蛋\r\n骗子\r\n");

  for (const Tip& t : tips()) {
    const std::string file = t.file;
    const QString word = QString::fromStdU16String(t.text);
    const QColor colour = hue(t.hue, 200, 220);
    if (file.ends_with(".gif")) {
      gif("Res/Tips/" + file, [=] { return badge(16, 16, colour, word, 2, true); });
    } else {
      png("Res/Tips/" + file, [=] { return icon(16, colour, word); });
    }
  }
  // Static, so the lambdas can read it without a capture and it still exists when they run. The
  // same holds for kMic below.
  static const std::array<const char16_t*, 4> kOnline{u"在", u"忙", u"离", u"隐"};
  for (int i = 0; i < 4; ++i) {
    png("Res/Tips/os_" + std::to_string(i) + ".png",
        [i] { return icon(15, hue(90 * i + 100, 150, 200), QString::fromStdU16String(kOnline[size_t(i)])); });
  }
  png("Res/Tips/noSpeak.png", [] { return icon(9, QColor(220, 40, 40), QString()); });

  for (int i = 0; i < 16; ++i) {
    // Odd ids get three frames, even ones two.
    gif("Res/Level/u_" + std::to_string(i) + ".gif",
        [i] { return badge(16, 16, hue(22 * i + 180), QString::number(i), 2 + i % 2, false); });
  }
  for (int i = 0; i < kManagerLevels; ++i) {
    gif("Res/Level/m_" + std::to_string(i) + ".gif",
        [i] { return badge(16, 16, hue(i * 9, 220, 210), QString::fromStdU16String(u"管"), 2 + i % 2, true); });
  }
  for (int i = 0; i < kSpecialLevels; ++i) {
    gif("Res/Level/s_" + std::to_string(i) + ".gif",
        [i] { return star(16, hue(17 * i + 280), QString(), 2 + i % 2); });
  }
  for (int i = 1; i <= 3; ++i) {
    gif("Res/Level/w_" + std::to_string(i) + ".gif", [i] { return star(16, hue(45, 230, 250), QString::number(i), 2); });
  }
  for (int i = 0; i <= 6; ++i) gif("Res/Level/consume" + std::to_string(i) + ".gif", [i] { return consume_ring(i); });
  encrypted("Res/Level/config.xml", level_list());
  encrypted("Res/Level/Manager.xml", room_rights());
  encrypted("Res/Level/Sep.xml", operation_rights());

  // The room's apps (the envelope, and web apps on the demo's pages), and the
  // client parameters with the gift quantity's lock shown.
  encrypted("Res/app/AppList.xml", app_list(kDefaultSite));
  // Takes the one frame out of a single-frame badge. The corners outside a round badge are clear
  // and turn white in the bitmap.
  png("Res/app/100.Bmp", [] { return badge(50, 50, QColor(214, 40, 40), QString::fromStdU16String(u"红"), 1, true)[0].image; },
      "BMP");
  png("Res/app/201.Bmp", [] { return badge(50, 50, QColor(30, 120, 200), QString::fromStdU16String(u"行"), 1, false)[0].image; },
      "BMP");
  png("Res/app/1.Bmp", [] { return badge(50, 50, QColor(60, 130, 210), QString::fromStdU16String(u"道"), 1, true)[0].image; },
      "BMP");
  // The firework: twelve frames of sparks flying out and fading, on clear
  // ground (the effect shows only the sparks).
  for (int i = 0; i < kFireFrames; ++i) png("Res/fire/" + std::to_string(i) + ".png", [i] { return firework(i); });
  text("system/PCC.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
       "<Param><ParamCode>1011</ParamCode><ParamValue>1</ParamValue></Param>\n</config>\n");

  static const std::array<const char16_t*, 6> kMic{u"无", u"公", u"序", u"V", u"私", u"对"};
  for (int i = 0; i < 6; ++i) {
    png("Res/Mic/" + std::to_string(i) + ".png",
        [i] { return icon(16, hue(55 * i + 10, 180, 200), QString::fromStdU16String(kMic[size_t(i)])); });
  }

  // The mic panel's backgrounds: waiting for video (a camera), audio only
  // (a loudspeaker), and the level bars' strip, green at the bottom to red.
  png("Res/Mic/320x240.bmp", [] { return panel_background(QColor(24, 26, 30), QColor(90, 96, 110), true); }, "BMP");
  png("Res/Mic/320x240-.bmp", [] { return panel_background(QColor(88, 90, 94), QColor(200, 200, 204), false); },
      "BMP");
  png("Res/Mic/mic.bmp", [] { return level_strip(); }, "BMP");
  // The lecturer panel's picture while the lecturer's own is not there.
  png("Res/Mic/DefLecture.png", [] { return icon(52, QColor(120, 140, 170), QString::fromStdU16String(u"讲")); });

  encrypted("Res/face/face.xml", face_list());
  for (int i = 0; i < kFaceCount; ++i) png("Res/face/" + std::to_string(i) + ".png", [i] { return avatar(i); });

  text("Res/Seal/SealList.xml", seal_list());
  for (int group = 1; group <= 4; ++group) {
    std::vector<int> ids;
    for (int i = 1; i <= kSealCount; ++i)
      if (SealGroup(i) == group) ids.push_back(i);
    // The width and height match the PNG seals drawn below, so the page shows them unscaled.
    text("Res/Seal/" + std::to_string(group) + ".html", item_page("Seal", ids, ".png", 45, 22));
  }
  for (int i = 1; i <= kSealCount; ++i) {
    // Each seal is drawn anew for its two sizes instead of being scaled, which keeps frame and
    // letters sharp.
    png("Res/Seal/" + std::to_string(i) + ".bmp", [i] { return seal(i, 65, 36); }, "BMP");
    png("Res/Seal/" + std::to_string(i) + ".png", [i] { return seal(i, 45, 22); });
  }
  return out;
}

}  // namespace

std::vector<int> gift_ids() {
  std::vector<int> ids;
  for (const GiftPicture& g : gift_pictures()) ids.push_back(g.id);
  return ids;
}

void write_gift_pictures(const fs::path& folder) {
  for (const GiftPicture& g : gift_pictures()) {
    const QString word = QString::fromStdU16String(g.word);
    const QColor colour = hue(g.hue, 200, 235);
    const std::string id = std::to_string(g.id);
    write_gif(folder / (id + ".gif"), star(54, colour, word, 2));
    // The gift panel's picture: the first frame, as a bitmap.
    write_image(folder / (id + ".bmp"), star(54, colour, word, 1)[0].image, "BMP");
  }
}

// Writes the path that plan() fills with kDefaultSite, so a write_all() afterwards would put the
// default site back.
void write_app_list(const fs::path& program_folder, std::u16string_view key_text, const std::string& site) {
  write_encrypted(program_folder / "Res/app/AppList.xml", app_list(site), key_text);
}

std::vector<fs::path> file_names() {
  std::vector<fs::path> names;
  // The key only ends up in closures that are never run here; nothing is drawn or written.
  for (const auto& p : plan(u"")) names.push_back(p.name);
  return names;
}

void write_all(const fs::path& program_folder, std::u16string_view key_text) {
  // Stops at the first file that throws; those written before it stay on disk.
  for (const auto& p : plan(key_text)) p.write(program_folder / p.name);
}

}  // namespace demo_pictures
