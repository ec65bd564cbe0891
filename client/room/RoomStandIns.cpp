#include "client/room/RoomStandIns.h"

#include <QApplication>
#include <string>

#include "client/base/DailyLog.h"
#include "platform/Text.h"

namespace client::room {

SplitChatCentre::SplitChatCentre(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  auto* top = new QSplitter(Qt::Horizontal, this);
  private_ = new ChatView(top);
  to_me_ = new ChatView(top);
  public_ = new ChatView(this);
  addWidget(top);
  addWidget(public_);
  setStretchFactor(0, 1);
  setStretchFactor(1, 2);
}

void SplitChatCentre::ClearView() {
  public_->ClearView();
  private_->ClearView();
  to_me_->ClearView();
}

void LoggingLinkActions::OnLink(const LinkEvent& event) {
  WriteDailyLog(std::string("room link: ") + LinkKindName(event.kind) + " " +
                platform::to_utf8(event.action) + " link " + platform::to_utf8(event.link_id) + " number " +
                std::to_string(event.number));
}

TitleLabel::TitleLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
}

void TitleLabel::ShowTitle(std::u16string_view title) {
  setText(QString::fromStdU16String(std::u16string(title)));
}

void HallAttention::Alert() {
  // Nothing while one of the program's windows is active.
  if (QApplication::activeWindow() != nullptr) return;
  ++alerts_;
  QApplication::alert(hall_ ? hall_->window() : nullptr);
}

}  // namespace client::room
