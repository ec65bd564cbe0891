/*
 * Decodes picture files and keeps lists of masked pictures. LoadPictureFile checks existence, then
 * extension, then content, and leaves the pixels to DecodePicture. The two adding methods that
 * take a picture end in MaskTopLeft, and a picture that failed to load still takes a place through
 * AddEmpty.
 */
#include "client/widgets/PictureList.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <string>

namespace client {

QImage MaskTopLeft(const QImage& picture) {
  if (picture.isNull()) return {};
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  // The key is compared as a whole ARGB value, so a pixel of the same colour but another alpha
  // stays.
  const QRgb key = out.pixel(0, 0);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (line[x] == key) line[x] = 0;
  }
  return out;
}

QImage DecodePicture(const std::string& bytes) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32);
}

LoadedPicture LoadPictureFile(const ResourceFiles& files, const std::filesystem::path& file) {
  if (!files.Exists(file)) return {{}, PictureError::Missing};
  std::string ext = file.extension().string();
  // tolower is undefined for negative values, hence the unsigned char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext != ".bmp" && ext != ".png" && ext != ".ico" && ext != ".jpg") return {{}, PictureError::Format};
  const auto bytes = files.Read(file);
  if (!bytes) return {{}, PictureError::Unreadable};
  QImage image = DecodePicture(*bytes);
  if (image.isNull()) return {{}, PictureError::Unreadable};
  return {std::move(image), PictureError::None};
}

int PictureList::AddStretched(const QImage& picture) {
  if (picture.isNull()) return AddEmpty();
  // The size then stays for the list's life; Clear drops the pictures but not the size.
  if (size_.isEmpty()) size_ = picture.size();
  QImage cell = picture.size() == size_
                    ? picture
                    : picture.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return AddMasked(cell);
}

int PictureList::AddMasked(const QImage& cell) {
  pictures_.push_back(MaskTopLeft(cell));
  return Count() - 1;
}

int PictureList::AddEmpty() {
  pictures_.emplace_back();
  return Count() - 1;
}

const QImage& PictureList::At(int index) const {
  // The result is a reference, so the null picture has to outlive the call.
  static const QImage none;
  if (index < 0 || index >= Count()) return none;
  return pictures_[static_cast<size_t>(index)];
}

}  // namespace client
