#pragma once

// The emoticon picker: a small frameless tool window over the chat, made
// once and reused. Group tabs (system, VIP, noble), a row of page tabs when
// a group has two or more pages, and the page of emoticons. A pick is
// checked against the user's group right by the owner, then the picture
// file goes to the input the picker was opened for. Losing the activation
// or Esc hides it.

#include <QWidget>
#include <functional>

#include "client/room/RoomActionPorts.h"
#include "client/room/options/EmotionPages.h"

class QTabBar;

namespace client {
class HtmlItemView;
}

namespace client::room {

class EmotionForm final : public QWidget, public EmotionPicker {
 public:
  static constexpr int kWidth = 465;
  static constexpr int kHeight = 238;

  // The catalogue of `folder` (read once, here).
  explicit EmotionForm(const std::filesystem::path& folder, QWidget* parent = nullptr);

  // The owner's group check: 0 system, 1 VIP, 2 noble (unset: every group).
  std::function<bool(int group_index)> OnCheckUserLevel;
  // The picked picture for the input of that kind.
  std::function<void(EmotionWindow type, const QString& file)> OnInsertEmotion;

  // EmotionPicker
  ScreenSize Size() const override { return {kWidth, kHeight}; }
  void Show(EmotionWindow type, ScreenPoint top_left) override;

  const EmotionPages& pages() const { return pages_; }
  QTabBar* tbcGroup() const { return groups_; }
  QTabBar* tbcPage() const { return pages_bar_; }
  HtmlItemView* wbvwxEmotion() const { return view_; }
  EmotionWindow WndType() const { return type_; }
  // A pick reported by the page (also for tests).
  void Pick(int32_t number);

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void GroupChanged();
  void PageChanged();

  EmotionPages pages_;
  EmotionWindow type_ = EmotionWindow::Chat;
  QTabBar* groups_;
  QTabBar* pages_bar_;
  HtmlItemView* view_;
  bool filling_ = false;
};

}  // namespace client::room
