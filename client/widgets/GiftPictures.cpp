#include "client/widgets/GiftPictures.h"

#include <QImageReader>
#include <QPainter>
#include <mutex>

namespace client {

namespace {
constexpr int kAllocationLimitMb = 32;
}  // namespace

void LimitPictureAllocation() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

PictureList MakeGiftPictures(const std::filesystem::path& folder, const std::vector<common::TGiftInfo>& gifts,
                             const ResourceFiles& files) {
  LimitPictureAllocation();
  PictureList list(QSize(kGiftPictureSize, kGiftPictureSize));
  for (const common::TGiftInfo& gift : gifts) {
    const LoadedPicture p = LoadPictureFile(files, folder / (std::to_string(gift.GiftID) + ".bmp"));
    if (p.image.isNull()) {
      list.AddEmpty();
    } else {
      list.AddStretched(p.image);
    }
  }
  return list;
}

QImage NoAppIcon() {
  QImage cell(kAppIconSize, kAppIconSize, QImage::Format_ARGB32);
  cell.fill(Qt::white);
  QPainter p(&cell);
  p.setPen(Qt::red);
  QFont font = p.font();
  font.setPixelSize(14);
  p.setFont(font);
  p.drawText(cell.rect(), Qt::AlignCenter, QStringLiteral("无图"));
  return cell;
}

PictureList MakeAppIcons(const std::vector<AppInfo>& apps, const ResourceFiles& files) {
  LimitPictureAllocation();
  PictureList list(QSize(kAppIconSize, kAppIconSize));
  for (const AppInfo& app : apps) {
    const LoadedPicture p = app.icon ? LoadPictureFile(files, *app.icon) : LoadedPicture{{}, PictureError::Missing};
    if (p.image.isNull()) {
      list.AddMasked(NoAppIcon());
    } else {
      list.AddStretched(p.image);
    }
  }
  return list;
}

}  // namespace client
