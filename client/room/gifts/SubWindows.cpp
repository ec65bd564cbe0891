/*
 * Opens the room's gift and app windows on demand and passes room events on to those that exist.
 * Windows made here are created at first use and kept for later calls, except the red-envelope
 * dialog, which is made anew each time. What the user does in them comes back through callbacks to
 * actions_. Those callbacks copy the pointer when the window is made, so actions_ has to be set
 * before a window is first shown. Event methods such as SetDialogUser and UserGone skip a window
 * that is still null and open nothing.
 */
#include "client/room/gifts/SubWindows.h"

#include "client/av/ui/TipInfo.h"
#include "client/room/admin/AdminWindows.h"
#include "client/room/gifts/BagWindow.h"
#include "client/room/gifts/BatchSendWindow.h"
#include "client/room/gifts/CarAndExchangeWindows.h"
#include "client/room/gifts/GiftWindows.h"
#include "client/room/gifts/HongBaoDialog.h"
#include "client/room/gifts/effects/BonusWindow.h"
#include "client/room/gifts/effects/GifCartoonWindow.h"
#include "common/GiftList.h"
#include "client/room/gifts/RoomGiftActions.h"
#include "client/room/gifts/WebAppWindow.h"
#include "client/shell/WebPageWindows.h"

namespace client::room {

namespace {

// A window of the room's with no owner of its own: the program ends when the
// hall closes, whether it is on screen or not (the room frees it then).
template <class W>
W* EndingWithTheProgram(W* window) {
  // Qt leaves a window with this attribute off out of its test for the last window closed.
  window->setAttribute(Qt::WA_QuitOnClose, false);
  return window;
}

}  // namespace

SubWindows::SubWindows(QWidget* main, QWebEngineProfile* profile) : main_(main), profile_(profile) {}

SubWindows::~SubWindows() {
  // These windows are deleted by hand. batch_, exchange_ and my_car_ are made with main_ and are
  // not deleted here. hong_bao_ may already be gone, as the dialog is deleted on close, hence its
  // test.
  delete web_app_;
  delete clock_;
  delete bag_;
  delete gift_;
  delete runway_;
  if (hong_bao_) delete hong_bao_.data();
}

void SubWindows::ShowFireWorks(const ShowFireWorksMsg& m) {
  if (actions_ != nullptr) actions_->DoShowFireWorks(m);
}

void SubWindows::HideDynamicForm() {
  // The web app is closed, not hidden: its page stops.
  if (web_app_ != nullptr && web_app_->isVisible()) web_app_->close();
  if (admin_ != nullptr) admin_->HideAll();
  // The others are hidden, kept for the next use.
  for (QWidget* w : std::initializer_list<QWidget*>{bag_, clock_, gift_, batch_, runway_, exchange_, my_car_})
    if (w != nullptr) w->hide();
  if (bonus_) bonus_->ClearAndHide();
}

void SubWindows::SetBonusWindow(BonusWindow* bonus) { bonus_ = bonus; }

void SubWindows::SetVoiceCount(int32_t count) {
  // A sent handler: it fills the bag, it never opens anything.
  if (bag_ == nullptr) return;
  bag_->SetVoiceInfo(count);
  bag_->SetInfo(0);
}

// Only windows that already exist get the user. batch_ is not among them: it takes its users from
// the snapshot set up in ShowBatchSend.
void SubWindows::SetDialogUser(uint32_t user_id, std::u16string_view nick, bool is_add) {
  if (bag_ != nullptr) bag_->AddUser(user_id, nick, is_add);
  if (gift_ != nullptr) gift_->AppendUser(user_id, nick, is_add);
  if (runway_ != nullptr) runway_->AddUser(user_id, nick, is_add);
  if (admin_ != nullptr) admin_->SetDialogUser(user_id, nick, is_add);
}

void SubWindows::UserGone(uint32_t user_id) {
  if (bag_ != nullptr) bag_->DeleteUser(user_id);
  DeleteGiftReceiver(user_id);
  if (admin_ != nullptr) admin_->UserGone(user_id);
}

// Unlike UserGone, this also takes the user out of the batch window and does not tell admin_.
void SubWindows::RemoveUser(uint32_t user_id) {
  if (bag_ != nullptr) bag_->DeleteUser(user_id);
  DeleteGiftReceiver(user_id);
  if (batch_ != nullptr) batch_->DeleteUser(user_id);
}

void SubWindows::DeleteGiftReceiver(uint32_t user_id) {
  if (gift_ != nullptr) gift_->DeleteUser(user_id);
  if (runway_ != nullptr) runway_->DeleteUser(user_id);
}

void SubWindows::ClearBag() {
  if (bag_ != nullptr) bag_->ClearView();
}

void SubWindows::ClearBatchSend() {
  if (batch_ != nullptr) batch_->ClearView();
}

void SubWindows::HideGiftAnimation() { GifCartoonWindow::HideGif(); }

namespace {

platform::RefPtr<engine::IClientEngine> Engine(const GoodsSetup& goods) {
  return goods.engine != nullptr ? goods.engine->load() : nullptr;
}

}  // namespace

void SubWindows::ShowBag() {
  if (bag_ == nullptr) {
    if (goods_.gifts) catalogue_ = goods_.gifts();
    bag_ = EndingWithTheProgram(new BagWindow(catalogue_.get()));
    // The callback captures this local copy, not the SubWindows object, so a later change of
    // actions_ does not reach a bag already made.
    RoomGiftActions* actions = actions_;
    bag_->OnSendVoice = [actions](uint32_t to, int32_t count) {
      if (actions != nullptr) actions->DoSendVoice(to, count);
    };
  }
  bag_->show();
  bag_->raise();
}

void SubWindows::ShowGift() {
  const auto e = Engine(goods_);
  if (goods_.gifts) catalogue_ = goods_.gifts();
  // The aliasing constructor of shared_ptr makes gift_vector_ point at the Gifts member while
  // sharing ownership of the whole catalogue, so the list stays valid even when catalogue_ is
  // replaced later.
  gift_vector_ = catalogue_ ? std::shared_ptr<const std::vector<common::TGiftInfo>>(catalogue_, &catalogue_->Gifts)
                            : nullptr;
  if (gift_ == nullptr) {
    gift_ = EndingWithTheProgram(new GiftWindow());
    RoomGiftActions* actions = actions_;
    gift_->OnGiveGift = [actions](uint32_t to, int32_t gift, int32_t count, std::u16string_view word, bool hide) {
      if (actions != nullptr) actions->DoGiveGift(to, gift, count, word, hide);
    };
    gift_->OnGetBuyCount = [actions](int64_t price) { return actions != nullptr ? actions->DoGetBuyCount(price) : 0; };
  }
  const common::TUserInHallInfo me = e ? e->GetMyInHallInfo() : common::TUserInHallInfo{};
  // Runs on each call, not just the first, so a reopened window gets the current own name,
  // catalogue and pictures. Without an engine the id and name come from a default record.
  gift_->InitGive(me.UserID, me.szNickName.str(), gift_vector_, goods_.pictures ? goods_.pictures() : nullptr,
                  goods_.gift_folder ? goods_.gift_folder() : QString());
  gift_->show();
  gift_->raise();
}

void SubWindows::ShowBatchSend() {
  if (goods_.gifts) catalogue_ = goods_.gifts();
  gift_vector_ = catalogue_ ? std::shared_ptr<const std::vector<common::TGiftInfo>>(catalogue_, &catalogue_->Gifts)
                            : nullptr;
  if (batch_ == nullptr) {
    BatchSendWindow::Deps deps;
    platform::Slot<engine::IClientEngine>* engine = goods_.engine;
    // The slot is read at each call, so the batch window's callbacks follow a changed engine;
    // without one they give an empty list or false, or show no tip.
    const auto load = [engine] { return engine != nullptr ? engine->load() : nullptr; };
    // A copy of the room's users, taken now: dispatch changes the list meanwhile.
    deps.users = [load] {
      const auto e = load();
      return e ? e->SnapshotUsers() : std::vector<common::TUserInRoomInfo>{};
    };
    deps.is_robot = [load](const common::TUserInRoomInfo& u) {
      const auto e = load();
      return e && e->CheckUserState(u, common::TUserStateType::usIsRobot);
    };
    // Points into goods_ instead of copying from it, so levels is looked up at each call. The
    // order number is 0 while there are no levels.
    const GoodsSetup* goods = &goods_;
    deps.order = [goods](const TBatchUserInRoomInfo& u) -> uint64_t {
      const auto m = goods->levels != nullptr ? goods->levels->load() : nullptr;
      return m ? m->MakeOrderNo64(u.UserLevel, u.MngLevel, u.SpecialLevel, u.ConsumeStar) : 0;
    };
    deps.show_tip = [load](std::u16string_view tip) {
      if (const auto e = load()) e->ShowTips(tip);
    };
    deps.level_icons = goods_.level_icons;
    deps.manager_icons = goods_.manager_icons;
    batch_ = new BatchSendWindow(std::move(deps), main_);
    batch_->setWindowFlag(Qt::Window);
    RoomGiftActions* actions = actions_;
    batch_->OnBatchSend = [actions](int32_t gift, int32_t count, int32_t n, std::span<const uint32_t> ids) {
      if (actions != nullptr) actions->DoBatchSendGift(gift, count, n, ids);
    };
  }
  const auto e = Engine(goods_);
  // The gift list and the own id are set again at each opening; the id is 0 without an engine.
  batch_->SetGifts(gift_vector_, goods_.gift_folder ? goods_.gift_folder() : QString());
  batch_->SetUserList(e ? static_cast<uint32_t>(e->GetMyInRoomInfo().UserID) : 0);
  batch_->ShowUsers();
  batch_->show();
  batch_->raise();
}

void SubWindows::ShowRunwayGift(uint32_t user_id) {
  const auto e = Engine(goods_);
  if (runway_ == nullptr) {
    if (goods_.gifts) catalogue_ = goods_.gifts();
    gift_vector_ = catalogue_ ? std::shared_ptr<const std::vector<common::TGiftInfo>>(catalogue_, &catalogue_->Gifts)
                              : nullptr;
    runway_ = EndingWithTheProgram(new RunwayGiftWindow());
    runway_->InitGiftList(goods_.gift_folder ? goods_.gift_folder() : QString(), gift_vector_,
                          goods_.pictures ? goods_.pictures() : nullptr);
    RoomGiftActions* actions = actions_;
    runway_->OnSendGift = [actions](uint32_t to, int32_t gift, int32_t count, std::u16string_view word, bool hide) {
      if (actions != nullptr) actions->DoSendRunwayGift(to, gift, count, word, hide);
    };
    runway_->OnGetBuyCount = [actions](int64_t price) { return actions != nullptr ? actions->DoGetBuyCount(price) : 0; };
  }
  // An unknown user or a missing engine still lets the window open; just no receiver is added.
  const auto user = e ? e->GetUserRoomInfo(user_id) : std::nullopt;
  if (user) runway_->AddUser(user_id, user->NickName.str(), true);
  runway_->show();
  runway_->raise();
}

void SubWindows::ShowExchangeTick() {
  if (exchange_ == nullptr) {
    exchange_ = new ExchangeTickDialog(main_);
    ExchangeTickDialog* dialog = exchange_;
    RoomGiftActions* actions = actions_;
    // Connected inside the creation block, so the signal has one handler; connecting at each call
    // would send the points several times after a few openings. With dialog as the context, the
    // connection ends with it. When Ticks() is empty, nothing is sent.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, actions] {
      if (const auto ticks = dialog->Ticks(); ticks && actions != nullptr) actions->DoExchangeTick(*ticks);
    });
  }
  exchange_->open();
}

void SubWindows::ShowMyCar() {
  const auto e = Engine(goods_);
  if (my_car_ == nullptr) my_car_ = new MyCarWindow(profile_, main_);
  // The page knows the user by the password hash of the hall record.
  my_car_->SetUser(e ? static_cast<uint32_t>(e->GetMyInRoomInfo().UserID) : 0,
                   e ? e->GetMyInHallInfo().szPassword.str() : std::u16string());
  my_car_->ShowCars();
}

void SubWindows::ClearWebWindows() { WebViewWindow::ClearWebList(); }

void SubWindows::ShowClock() {
  if (clock_ == nullptr) clock_ = EndingWithTheProgram(new ClockWindow(main_));
  if (main_ != nullptr) {
    const int right = clock_right_ ? clock_right_() : main_->width();
    // The clock's right edge is put at right, 293 down from the top of main_: with right 1000 and
    // a clock 200 wide it starts at x 800, before mapping to the screen. This runs at each call,
    // so a clock shown again follows a moved room.
    clock_->move(main_->mapToGlobal(QPoint(right - clock_->width(), 293)));
  }
  clock_->show();
  clock_->raise();
}

bool SubWindows::AskYes(std::u16string_view text) {
  // The length is passed because a string view need not end in a null. An answer other than 1
  // counts as no.
  return av::TipInfo::ShowTip(QString::fromUtf16(text.data(), qsizetype(text.size()))) == 1;
}

void SubWindows::ShowHongBao(int64_t own_money) {
  if (hong_bao_) return;  // one at a time: it is modal
  auto* dialog = new HongBaoDialog(main_);
  dialog->SetUserMoney(own_money);
  RoomGiftActions* actions = actions_;
  dialog->OnSendHongBaoEvent = [actions](const HongBaoRequest& r) {
    if (actions != nullptr) actions->DoSendHongBao(r.kind, r.total, r.count, r.content);
  };
  // The pointer has to turn null when the dialog is deleted on close, or the test at the start of
  // this method would refuse the next envelope.
  hong_bao_ = dialog;
  if (main_ != nullptr) {
    // The room may be a part of another window: centred where it is seen.
    const QPoint room = main_->mapToGlobal(QPoint(0, 0));
    // With the room at x 200 and 1000 wide, a dialog 400 wide goes to 200 + (1000 - 400) / 2 =
    // 500. A dialog larger than the room gets a negative offset and so stays centred.
    dialog->move(room.x() + (main_->width() - dialog->width()) / 2,
                 room.y() + (main_->height() - dialog->height()) / 2);
  }
  dialog->Open();
}

void SubWindows::ShowWebApp(const WebAppRequest& request) {
  if (web_app_ == nullptr) web_app_ = EndingWithTheProgram(new WebAppWindow(profile_));
  web_app_->ShowWebApp(request, main_ != nullptr ? main_->window() : nullptr);
}

// From here on the calls go straight to admin_ and are dropped while it is null.
void SubWindows::ShowUserInfo(const ShowUserInfoMsg& m) {
  if (admin_ != nullptr) admin_->ShowUserInfo(m);
}

void SubWindows::ShowUserIPInfo(std::u16string_view info) {
  if (admin_ != nullptr) admin_->ShowUserIPInfo(info);
}

void SubWindows::SetTransStateList(std::span<const engine::TTransStateItem> list) {
  if (admin_ != nullptr) admin_->SetTransStateList(list);
}

void SubWindows::SetTransView(uint8_t state, uint32_t room_id) {
  if (admin_ != nullptr) admin_->SetTransView(state, room_id);
}

void SubWindows::HideRelayTab() {
  if (admin_ != nullptr) admin_->HideRelayTab();
}

void SubWindows::RefreshRoomMng(common::TMngLevel level) {
  if (admin_ != nullptr) admin_->RefreshRoomMng(level);
}

}  // namespace client::room
