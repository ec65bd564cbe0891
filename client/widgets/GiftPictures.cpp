/*
 * Builds the gift and app picture lists from files, one place for each entry in the order given.
 * Both loaders set the decode limit, clear their list and refill it, but differ in what replaces a
 * picture that fails: an empty place for a gift, a drawn cell for an app. The Make functions run a
 * loader once and return a copy of its list.
 */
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
  // The limit is static in QImageReader, so it applies to the whole process and not just to these
  // lists.
  std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

void GiftPictures::Load(const std::filesystem::path& folder, const std::vector<common::TGiftInfo>& gifts) {
  LimitPictureAllocation();
  list_.Clear();
  for (const common::TGiftInfo& gift : gifts) {
    const LoadedPicture p = LoadPictureFile(files_, folder / (std::to_string(gift.GiftID) + ".bmp"));
    if (p.image.isNull()) {
      list_.AddEmpty();
    } else {
      list_.AddStretched(p.image);
    }
  }
}

QImage AppIcons::NoIcon() {
  QImage cell(kAppIconSize, kAppIconSize, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the cell is filled before the text is drawn.
  cell.fill(Qt::white);
  QPainter p(&cell);
  p.setPen(Qt::red);
  QFont font = p.font();
  font.setPixelSize(14);
  p.setFont(font);
  p.drawText(cell.rect(), Qt::AlignCenter, QStringLiteral("无图"));
  return cell;
}

void AppIcons::Load(const std::vector<AppInfo>& apps) {
  LimitPictureAllocation();
  list_.Clear();
  for (const AppInfo& app : apps) {
    const LoadedPicture p = app.icon ? LoadPictureFile(files_, *app.icon) : LoadedPicture{{}, PictureError::Missing};
    if (p.image.isNull()) {
      // NoIcon already has the list's cell size, so it goes in without stretching.
      list_.AddMasked(NoIcon());
    } else {
      list_.AddStretched(p.image);
    }
  }
}

PictureList MakeGiftPictures(const std::filesystem::path& folder, const std::vector<common::TGiftInfo>& gifts,
                             const ResourceFiles& files) {
  GiftPictures pictures(files);
  pictures.Load(folder, gifts);
  return pictures.ImgList();
}

PictureList MakeAppIcons(const std::vector<AppInfo>& apps, const ResourceFiles& files) {
  AppIcons icons(files);
  icons.Load(apps);
  return icons.ImgList();
}

}  // namespace client
