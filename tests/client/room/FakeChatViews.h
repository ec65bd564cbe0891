#pragma once

// Chat views for room tests that need no web engine: plain widgets that
// record what the room appends and how often it clears them.

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "client/room/chat/ChatCentreFrame.h"

namespace client::room::testing {

class FakeChatView final : public QWidget, public IChatViewPort {
 public:
  explicit FakeChatView(QWidget* parent) : QWidget(parent) {}
  void AppendHtml(std::u16string_view html) override { lines.emplace_back(html); }
  void ClearView() override {
    lines.clear();
    ++clears;
  }
  std::vector<std::u16string> lines;
  int clears = 0;
};

// The factory a frame or room window is given; remembers each view by role.
class FakeChatViews {
 public:
  ChatViewFactory factory() {
    return [this](ViewRole role, QWidget* parent) {
      auto* view = new FakeChatView(parent);
      made_[role] = view;
      return ChatViewParts{view, view};
    };
  }
  FakeChatView& operator[](ViewRole role) { return *made_.at(role); }
  bool has(ViewRole role) const { return made_.count(role) != 0; }

 private:
  std::map<ViewRole, FakeChatView*> made_;
};

}  // namespace client::room::testing
