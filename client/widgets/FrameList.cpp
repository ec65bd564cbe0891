/*
 * Decodes picture files or bytes into frames and delays held in memory, and hands frames out by
 * index and animation step. AddFile passes what it read to AddBytes, and both append an entry even
 * when nothing decodes. Lookups go through Picture, which holds the range check.
 */
#include "client/widgets/FrameList.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace client {

namespace {

// Bounds a hostile file: a badge needs few frames.
constexpr int kMaxFrames = 1000;

}  // namespace

int FrameList::AddFile(const std::filesystem::path& file, const ResourceFiles& files) {
  const auto bytes = files.Exists(file) ? files.Read(file) : std::nullopt;
  if (!bytes) {
    pictures_.emplace_back();
    return Count() - 1;
  }
  return AddBytes(*bytes);
}

int FrameList::AddBytes(const std::string& bytes) {
  FramePicture picture;
  // The buffer reads from data without copying it, so data is declared first and outlives it.
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (buffer.open(QIODevice::ReadOnly)) {
    QImageReader reader(&buffer);
    while (static_cast<int>(picture.frames.size()) < kMaxFrames) {
      const QImage frame = reader.read();
      // A failure part way keeps the frames already read.
      if (frame.isNull()) break;
      picture.frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
      picture.delays_ms.push_back(reader.nextImageDelay());
      if (!reader.supportsAnimation() || !reader.canRead()) break;
    }
  }
  pictures_.push_back(std::move(picture));
  return Count() - 1;
}

int FrameList::FrameCount(int index) const {
  const FramePicture* p = Picture(index);
  return p ? static_cast<int>(p->frames.size()) : 0;
}

const QImage& FrameList::Frame(int index, int step) const {
  static const QImage none;
  const FramePicture* p = Picture(index);
  if (p == nullptr || p->frames.empty()) return none;
  const int n = static_cast<int>(p->frames.size());
  // In C++ % keeps the sign, so n is added back: with 4 frames, step -1 gives -1, then 3, and step
  // 5 gives 1.
  return p->frames[static_cast<size_t>(((step % n) + n) % n)];
}

const FramePicture* FrameList::Picture(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &pictures_[static_cast<size_t>(index)];
}

}  // namespace client
