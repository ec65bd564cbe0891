#pragma once

// Paints a member row: background, nick and id as plain text, and the small
// pictures where the row rules put them. Rows are 40 pixels high.

#include <QImage>
#include <QStyledItemDelegate>
#include <functional>

#include "client/room/members/MemberRules.h"

namespace client::room {

// Where the row pictures come from: the avatar and seal caches by id, the
// animated level lists, the mic, online and may-speak stores. A null image
// draws nothing (an index outside its list, a picture that failed).
class MemberPictures {
 public:
  virtual QImage Picture(member_rules::Source source, int index, int frame) const = 0;
  // Frames of an animated picture (1 for a still one, 0 when there is none).
  virtual int FrameCount(member_rules::Source source, int index) const = 0;

 protected:
  ~MemberPictures() = default;
};

class MemberDelegate final : public QStyledItemDelegate {
 public:
  // Whether a member of these levels holds the red-name right.
  using RedName = std::function<bool(uint8_t user_level, uint8_t mng_level)>;

  explicit MemberDelegate(QObject* parent = nullptr);
  void set_pictures(const MemberPictures* pictures) { pictures_ = pictures; }
  void set_own_id(uint32_t id) { own_id_ = id; }
  void set_red_name(RedName red) { red_ = std::move(red); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The member of a row (nullptr for a row without one).
  static const MemberRecord* Record(const QModelIndex& index);

 private:
  const MemberPictures* pictures_ = nullptr;
  uint32_t own_id_ = 0;
  RedName red_;
};

}  // namespace client::room
