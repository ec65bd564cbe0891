#pragma once

// The hover hint of the gift panel: a frameless tool-tip window, never
// activated, 200 x 148, with the gift's picture (animated when the folder
// has "<id>.gif", else "<id>.bmp") and the texts of MakeGiftHintTexts. Every
// label is plain text: names and descriptions come from the service.

#include <QLabel>
#include <QMovie>
#include <QWidget>

#include "common/MemoryRecords.h"

namespace client::room {

class GiftHintWindow final : public QWidget {
 public:
  explicit GiftHintWindow(QWidget* parent = nullptr);

  // Fills the hint for `gift` with pictures from `folder`.
  void SetHintAInfo(const QString& folder, const common::TGiftInfo& gift, int64_t buy_count);

  QLabel* picture() const { return picture_; }
  QLabel* name() const { return name_; }
  QLabel* price() const { return price_; }
  QLabel* share() const { return share_; }
  QLabel* count() const { return count_; }
  QLabel* description() const { return description_; }
  // The animation playing, or null.
  QMovie* movie() const { return movie_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* picture_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* price_ = nullptr;
  QLabel* share_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* description_ = nullptr;
  QMovie* movie_ = nullptr;
};

}  // namespace client::room
