#pragma once

// Lists of pictures by index, in place of the platform's image lists: every
// picture of a list has the list's size and is drawn "masked" (the colour of
// its top-left pixel is transparent). A place whose picture failed stays
// empty, so an index always names the same picture.
//
// Loading a picture file goes through the resource managers' file seam and
// QImageReader, and always gives ARGB32.

#include <QImage>
#include <QSize>
#include <QString>
#include <filesystem>
#include <vector>

#include "client/base/ResourceFiles.h"

namespace client {

// Every pixel of the colour of the top-left pixel becomes transparent
// (ARGB32); a null picture stays null.
QImage MaskTopLeft(const QImage& picture);

enum class PictureError { None, Missing, Format, Unreadable };

struct LoadedPicture {
  QImage image;  // ARGB32; null on error
  PictureError error = PictureError::None;
};

// Loads a picture file: a missing file is Missing; an extension (lower
// case) other than ".bmp", ".png", ".ico" and ".jpg" is Format; a file that
// does not decode is Unreadable.
LoadedPicture LoadPictureFile(const ResourceFiles& files, const std::filesystem::path& file);

// Decodes picture bytes (ARGB32); null when they do not decode.
QImage DecodePicture(const std::string& bytes);

class PictureList {
 public:
  PictureList() = default;
  explicit PictureList(QSize size) : size_(size) {}

  // The pictures' size; empty until set or until the first stretched picture.
  QSize Size() const { return size_; }
  int Count() const { return static_cast<int>(pictures_.size()); }

  // Draws `picture` stretched to the list's size (the first picture sets
  // the size when none is set), masks it and appends it; its index.
  int AddStretched(const QImage& picture);
  // Appends a picture already made at the list's size, masked; its index.
  int AddMasked(const QImage& cell);
  // Appends an empty place; its index.
  int AddEmpty();
  void Clear() { pictures_.clear(); }

  // The picture at `index`: null for an empty place or outside the list.
  const QImage& At(int index) const;

 private:
  QSize size_;
  std::vector<QImage> pictures_;
};

}  // namespace client
