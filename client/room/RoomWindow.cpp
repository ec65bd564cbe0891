#include "client/room/RoomWindow.h"

#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "client/base/DailyLog.h"
#include "platform/qt/QtDispatcher.h"

namespace client::room {

namespace {
constexpr int kLeftWidth = 230;
constexpr int kHeaderHeight = 64;
constexpr int kSpacer = 2;
}  // namespace

RoomWindow::RoomWindow(QWidget* hall, QWidget* parent) : QWidget(parent), attention_(hall) {
  left_ = new QWidget(this);
  header_ = new QWidget(left_);
  auto* header_layout = new QVBoxLayout(header_);
  header_layout->setContentsMargins(6, 4, 6, 4);
  room_label_ = new QLabel(header_);
  room_label_->setTextFormat(Qt::PlainText);
  title_ = new TitleLabel(header_);
  header_layout->addWidget(room_label_);
  header_layout->addWidget(title_);
  members_ = new MemberListPanel(left_);
  user_menu_ = new QMenu(this);
  horn_ = new ChatView(left_);
  centre_ = new SplitChatCentre(this);
  handle_ = platform::qt::attach_target(
      this, [this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t { return OnMessage(msg, w, l); });
  if (handle_ == 0) WriteDailyLog("room window: no message target (no dispatcher on this thread)");
  resize(1050, 511);
}

RoomWindow::~RoomWindow() {
  // The engine finds the slot empty from now on; senders still blocked on
  // the window get "not run"; then Qt frees the widgets.
  sink_slot_.reset();
  platform::unregister_target(handle_);
}

void RoomWindow::SetInterface(platform::Slot<engine::IClientEngine>* engine) {
  if (controller_) return;  // once, right after creation
  engine_ = engine;
  RoomPorts ports;
  ports.chat_centre = centre_;
  ports.horn_view = horn_;
  ports.member_list = members_;
  ports.chat_sender = &chat_sender_;
  ports.link_actions = &link_actions_;
  ports.mic_views = &mic_views_;
  ports.room_windows = &room_windows_;
  ports.announcement = title_;
  ports.room_options = &options_;
  ports.authority = &authority_;
  ports.attention = &attention_;
  controller_ = std::make_unique<RoomController>(
      engine_, ports, queue_, [this](std::function<void()> work) { later(std::move(work)); });
  controller_->set_log([](const std::string& line) { WriteDailyLog(line); });
  adapter_ = std::make_unique<RoomSinkAdapter>(
      RoomSinkAdapter::Deps{controller_.get(), &queue_, engine_, &chat_sender_, &authority_});
  adapter_->set_target(handle_);
  sink_slot_.store(platform::RefPtr<engine::IClientRoomViewSink>(adapter_.get()));
  if (engine_ != nullptr) {
    if (auto e = engine_->load()) e->SetClientRoomViewSink(&sink_slot_);
  }
}

void RoomWindow::later(std::function<void()> work) {
  platform::post(handle_, std::move(work));
}

intptr_t RoomWindow::OnMessage(uint32_t msg, uintptr_t w, intptr_t /*l*/) {
  if (!controller_) return 0;
  switch (static_cast<RoomMsg>(msg)) {
    case RoomMsg::LocateUser:
      controller_->LocateUser(static_cast<uint32_t>(w));
      break;
    case RoomMsg::LoadLectureImg:
      controller_->LoadLectureImg();
      break;
    default:
      break;
  }
  return 0;
}

void RoomWindow::showEvent(QShowEvent* event) {
  in_hall_ = false;
  // Qt shows a window many times; the wiring is done once.
  if (!wired_) {
    wired_ = true;
    Wire();
  }
  QWidget::showEvent(event);
}

void RoomWindow::Wire() {
  SetViewStyle(width() > 1024 ? 1 : 0);
  auto link = [this](const LinkEvent& e) {
    if (controller_) controller_->OnLink(e);
  };
  WireMembers();
  horn_->Init(BoundLinkKinds(ViewRole::Horn), link);
  public_view()->Init(BoundLinkKinds(ViewRole::Public), link);
  private_view()->Init(BoundLinkKinds(ViewRole::Private), link);
  to_me_view()->Init(BoundLinkKinds(ViewRole::ToMe), link);
  for (ChatView* v : {horn_, public_view(), private_view(), to_me_view()}) {
    v->model().enable_scroll = options_.EnableScroll();
    v->model().enable_clear = options_.EnableClear();
  }
}

void RoomWindow::WireMembers() {
  members_->OnSelectUser = [this](uint32_t id, const QString& nick) {
    if (select_user_) {
      select_user_(id, nick.toStdU16String());
    } else {
      members_->LocationUser(id);
    }
  };
  // The user menu is prepared and popped; its entries come with their work.
  members_->SetPopupMenu(user_menu_);
  members_->OnSetMenuItem = [](uint32_t, const QString&) {};
  members_->OnAddFirend = [] {};
  members_->SetRedName([this](uint8_t user_level, uint8_t mng_level) { return authority_.RedName(user_level, mng_level); });
  members_->LoadImgDraw(&member_pictures_);
}

void RoomWindow::SetUserLevelManager(const platform::Slot<common::TUserLevelManager>* levels) {
  members_->SetUserLevelManager(levels);
}

void RoomWindow::SetViewStyle(int type) {
  view_style_ = type == 1 ? 1 : 0;
  Layout();
}

void RoomWindow::Layout() {
  const int h = height();
  left_->setGeometry(0, 0, kLeftWidth, h);
  header_->setGeometry(0, 0, kLeftWidth, kHeaderHeight);
  // The horn view takes a quarter of what the header leaves.
  const int rest = std::max(0, h - kHeaderHeight);
  const int horn = rest / 4;
  members_->setGeometry(0, kHeaderHeight, kLeftWidth, rest - horn);
  horn_->setGeometry(0, h - horn, kLeftWidth, horn);
  centre_->setGeometry(kLeftWidth + kSpacer, 0, std::max(0, width() - kLeftWidth - kSpacer), h);
}

void RoomWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void RoomWindow::InitAVForm() {
  if (controller_) controller_->InitAVForm();
}

void RoomWindow::SetRoomName(const QString& room) {
  room_label_->setText(room);
}

void RoomWindow::CloseAVFirst() {
  if (controller_) controller_->CloseAVFirst();
}

void RoomWindow::ClearRoomView() {
  if (controller_) controller_->ClearRoomView();
}

void RoomWindow::SendCollectRoom() {
  if (engine_ == nullptr) return;
  if (auto e = engine_->load()) e->SendCollectRoom();
}

QString RoomWindow::room_title() const {
  return title_->text();
}

}  // namespace client::room
