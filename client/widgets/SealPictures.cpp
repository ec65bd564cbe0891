/*
 * Turns seal picture files into equal cells of one masked picture list. Load clears that list and
 * hands AddSeal to the seal manager as a callback, which gets back the index of the added cell.
 * AddSeal finds and decodes the file, then takes its cell from FitCell or, after an error, from
 * ErrorCell, so a bad file still takes up an index.
 */
#include "client/widgets/SealPictures.h"

#include <QFont>
#include <QPainter>
#include <string>

#include "platform/Folders.h"

namespace client {

// The file source is held by reference, so it must outlive this object.
SealPictures::SealPictures(std::filesystem::path seal_folder, const ResourceFiles& files, ResourceLog log)
    : folder_(std::move(seal_folder)), files_(files), log_(std::move(log)) {}

void SealPictures::Load(TSealManager& seals) {
  list_ = PictureList(kCell);
  seals.LoadSeal([this](int32_t id) { return AddSeal(id); });
}

QImage SealPictures::FitCell(const QImage& picture) {
  QImage cell(kCell, QImage::Format_ARGB32);
  cell.fill(Qt::transparent);
  if (picture.isNull()) return cell;
  int w = picture.width(), h = picture.height();
  if (w > kCell.width() || h > kCell.height()) {
    // The smaller ratio keeps both sides inside; sizes round down.
    if (static_cast<int64_t>(w) * kCell.height() >= static_cast<int64_t>(h) * kCell.width()) {
      // The height comes first because it needs the width not yet replaced: 130 x 36 gives 36 * 65
      // / 130 = 18, so 65 x 18.
      h = static_cast<int>(static_cast<int64_t>(h) * kCell.width() / w);
      w = kCell.width();
    } else {
      // A 100 x 100 picture comes here, as 100 * 36 is less than 100 * 65: both sides become 36,
      // with 14 clear columns on the left.
      w = static_cast<int>(static_cast<int64_t>(w) * kCell.height() / h);
      h = kCell.height();
    }
  }
  QPainter p(&cell);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect((kCell.width() - w) / 2, (kCell.height() - h) / 2, w, h), picture);
  return cell;
}

QImage SealPictures::ErrorCell(const QString& text) {
  QImage cell(kCell, QImage::Format_ARGB32);
  cell.fill(Qt::transparent);
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(13);
  font.setBold(true);
  QPainter p(&cell);
  p.setFont(font);
  p.setPen(QColor(255, 0, 0));
  p.drawText(QRect(QPoint(0, 0), kCell), Qt::AlignCenter, text);
  return cell;
}

int32_t SealPictures::AddSeal(int32_t seal_id) {
  const std::string name = std::to_string(seal_id) + ".Bmp";
  const auto file = platform::resolve_file(folder_, name);
  const LoadedPicture p = file ? LoadPictureFile(files_, *file) : LoadedPicture{{}, PictureError::Missing};
  QImage cell;
  switch (p.error) {
    case PictureError::None:
      cell = FitCell(p.image);
      break;
    case PictureError::Missing:
      cell = ErrorCell(QStringLiteral("无此图片"));
      break;
    case PictureError::Format:
      cell = ErrorCell(QStringLiteral("格式错误"));
      break;
    case PictureError::Unreadable:
      cell = ErrorCell(QStringLiteral("无法识别"));
      break;
  }
  if (p.error != PictureError::None && log_)
    log_("seal picture " + name + (p.error == PictureError::Missing ? " is missing" : " does not read"));
  return list_.AddMasked(cell);
}

}  // namespace client
