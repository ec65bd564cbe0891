#pragma once

// The seal pictures of the seal list, 65 x 36 cells: picture "<id>.Bmp" of
// the seal folder (found whatever its case) scaled down to fit when larger,
// centred, masked. A picture that is missing, of another format or does
// not decode shows as a red text cell ("无此图片", "格式错误", "无法识别";
// one log line each).

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <filesystem>

#include "client/base/SealList.h"
#include "client/widgets/PictureList.h"

namespace client {

class SealPictures {
 public:
  static constexpr QSize kCell{65, 36};

  explicit SealPictures(std::filesystem::path seal_folder, const ResourceFiles& files = ResourceFiles::Disk(),
                        ResourceLog log = DailyResourceLog());

  // Clears the pictures and reads the seal list, adding each seal's picture.
  void Load(TSealManager& seals);
  // Adds the picture of a seal; its index.
  int32_t AddSeal(int32_t seal_id);
  const PictureList& ImgList() const { return list_; }

  // A picture fitted into a cell: scaled down (aspect kept) when larger in
  // either direction, centred on a transparent cell.
  static QImage FitCell(const QImage& picture);
  // The cell of an error text: centred, "宋体" (or the CJK fallback) 13 px
  // bold red on a transparent cell.
  static QImage ErrorCell(const QString& text);

 private:
  std::filesystem::path folder_;
  const ResourceFiles& files_;
  ResourceLog log_;
  PictureList list_{kCell};
};

}  // namespace client
