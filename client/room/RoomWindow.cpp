#include "client/room/RoomWindow.h"

#include "client/room/mics/RoomMics.h"
#include "client/room/admin/AdminLookups.h"
#include "client/room/admin/AdminWindows.h"
#include "client/room/admin/RoomUserMenu.h"
#include "client/room/options/RoomOptionMenus.h"
#include "client/room/options/Templates.h"

#include <cstring>

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "client/base/AppList.h"
#include "client/base/ClientConfig.h"
#include "client/base/DailyLog.h"
#include "client/room/chat/AnnouncementFrame.h"
#include "client/room/gifts/GiftPanel.h"
#include "client/room/gifts/effects/GifCartoonWindow.h"
#include "client/room/gifts/effects/SlideEffect.h"
#include "client/widgets/GiftPictures.h"
#include "common/GiftList.h"
#include "client/shell/AppListWindow.h"
#include "client/shell/WebPageWindows.h"
#include "common/UserConfigStore.h"
#include "platform/qt/QtDispatcher.h"

namespace client::room {

namespace {

// A folder as the engine and the gift windows take it: with its trailing
// separator (file names are appended to it); empty stays empty.
std::u16string FolderText(const std::filesystem::path& folder) {
  std::u16string text = folder.u16string();
  if (!text.empty() && text.back() != u'/') text.push_back(u'/');
  return text;
}

constexpr int kLeftWidth = 230;
constexpr int kHeaderHeight = 136;  // the room name, the lecturer, 收藏 and 分享
constexpr int kSpeakerStrip = 26;   // the horn button above the horn view
constexpr int kSpacer = 2;
}  // namespace

RoomWindow::RoomWindow(QWidget* hall, QWidget* parent, ChatViewFactory views)
    : QWidget(parent), attention_(hall) {
  if (!views) views = WebChatViews();
  left_ = new QWidget(this);
  header_ = new QWidget(left_);
  auto* header_layout = new QVBoxLayout(header_);
  header_layout->setContentsMargins(6, 4, 6, 4);
  room_label_ = new QLabel(header_);
  room_label_->setTextFormat(Qt::PlainText);
  // A long name takes two lines (and the whole of it is the tip) rather
  // than losing the room number at its end.
  room_label_->setWordWrap(true);
  header_layout->addWidget(room_label_);
  room_mng_button_ = new QPushButton(QStringLiteral("主页"), header_);
  room_mng_button_->setObjectName(QStringLiteral("btnRoomMng"));
  header_layout->addWidget(room_mng_button_, 0, Qt::AlignRight);
  members_ = new MemberListPanel(left_);
  user_menu_ = new QMenu(this);
  horn_ = views(ViewRole::Horn, left_);
  centre_ = new ChatCentreFrame(views, this);
  if (!avset_.CreateInstance()) WriteDailyLog("room: no volume library; the microphone volume stays as it is");
  mics_ = std::make_unique<RoomMics>(
      this, centre_, left_, [this](std::function<void()> work) { later(std::move(work)); }, &avset_);
  mics_->SetConfig([this] { return chat_setup_.config; });
  mics_->SetDesktop(&desktop_);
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
  // A call the engine had begun before the slot emptied still holds the
  // adapter: its sends now get "not run", so it ends soon; the adapter and
  // what it reaches stay until it has.
  if (adapter_) adapter_->WaitForCallsInFlight();
  // The lookups' worker ends before what its answers would reach.
  admin_lookups_.reset();
}

void RoomWindow::SetInterface(platform::Slot<engine::IClientEngine>* engine) {
  if (controller_) return;  // once, right after creation
  engine_ = engine;
  RoomPorts ports;
  ports.chat_centre = centre_;
  ports.horn_view = horn_.port;
  ports.member_list = members_;
  mics_->Attach(engine_, &authority_, members_);
  ports.mic_views = mics_->controller();
  sub_windows_ = std::make_unique<SubWindows>(this, gift_setup_.profile);
  sub_windows_->SetGoods({engine_, [this] { return catalogue_; }, [this] { return &gift_pictures_.ImgList(); },
                          [this] { return QString::fromStdU16String(FolderText(gift_folder_)); },
                          levels_, member_lists_.user_levels, member_lists_.mng_levels});
  ports.room_windows = sub_windows_.get();
  slide_ = std::make_unique<SlideEffect>(SlideEnvironment{this, {}, {}}, [this] { return centre_->pnlCenter(); },
                                         gift_setup_.slide_msg_id);
  ports.announcement = centre_;
  RoomOptionParts::Deps option_deps;
  option_deps.room = this;
  option_deps.engine = engine_;
  option_deps.config = chat_setup_.config;
  option_deps.emotion_folder = chat_setup_.emotion_folder;
  option_deps.centre = centre_;
  option_deps.horn = horn_.port;
  option_deps.later = [this](std::function<void()> work) { later(std::move(work)); };
  option_deps.setup = option_setup_;
  option_parts_ = std::make_unique<RoomOptionParts>(std::move(option_deps));
  header_->layout()->addWidget(option_parts_->header_part());
  ports.room_options = option_parts_->options();
  ports.mic_views = option_parts_->WrapMics(ports.mic_views);
  ports.authority = &authority_;
  ports.attention = &attention_;
  // Sending and links: the chat actions, over the same ports.
  auto hall_window = chat_setup_.hall_window;
  if (!hall_window) hall_window = [] { return platform::WindowHandle{0}; };
  posts_ = std::make_unique<WindowMessagePosts>(std::move(hall_window), handle_);
  RoomChatActions::Deps actions;
  actions.engine = engine_;
  actions.config = chat_setup_.config;
  actions.room = ports;
  actions.actions.hall = posts_.get();
  actions.actions.room_queue = posts_.get();
  actions.actions.desktop = &desktop_;
  actions.actions.emotion_picker = option_parts_->emotion_picker();
  actions.actions.quick_reply = option_parts_->quick_reply();
  actions.actions.horn_dialog = option_parts_->horn_dialog();
  RoomGiftActions::Deps gifts;
  gifts.engine = engine_;
  gifts.windows = sub_windows_.get();
  gifts.slide = slide_.get();
  gifts.tips = sub_windows_.get();
  gifts.apps = [this]() -> const AppList* { return apps_.get(); };
  gifts.in_hall = [this] { return in_hall_; };
  gifts.fireworks_folder = gift_setup_.fireworks_folder;
  gift_actions_ = std::make_unique<RoomGiftActions>(std::move(gifts));
  sub_windows_->SetActions(gift_actions_.get());
  sub_windows_->SetClockRight([this] { return kLeftWidth + centre_->width(); });
  RoomGiftActions* doll_giver = gift_actions_.get();
  mics_->SetOnSendWawa([doll_giver](uint32_t user_id) { doll_giver->DoSendWawa(user_id); });
  actions.actions.gift_links = gift_actions_.get();
  WireAdmin(actions);
  actions_ = std::make_unique<RoomChatActions>(std::move(actions));
  option_parts_->SetActions(actions_.get());
  ports.chat_sender = actions_.get();
  ports.link_actions = actions_.get();
  ports.chat_targets = actions_.get();
  controller_ = std::make_unique<RoomController>(
      engine_, ports, queue_, [this](std::function<void()> work) { later(std::move(work)); });
  controller_->set_log([](const std::string& line) { WriteDailyLog(line); });
  adapter_ = std::make_unique<RoomSinkAdapter>(
      RoomSinkAdapter::Deps{controller_.get(), &queue_, engine_, actions_.get(), &authority_});
  adapter_->set_target(handle_);
  sink_slot_.store(platform::RefPtr<engine::IClientRoomViewSink>(adapter_.get()));
  if (engine_ != nullptr) {
    if (auto e = engine_->load()) e->SetClientRoomViewSink(&sink_slot_);
  }
}

void RoomWindow::WireAdmin(RoomChatActions::Deps& actions) {
  auto post = [this](std::function<void()> work) { later(std::move(work)); };
  admin::AdminLookups::Deps lookups;
  lookups.ip_to_address = admin_setup_.ip_to_address;
  lookups.relay_rooms = admin_setup_.relay_rooms;
  lookups.relay_room = admin_setup_.relay_room;
  if (!admin_setup_.managers_endpoint.empty()) lookups.http_get = admin::ManagersHttpGet();
  lookups.managers_endpoint = admin_setup_.managers_endpoint;
  lookups.post = post;
  admin_lookups_ = std::make_unique<admin::AdminLookups>(std::move(lookups));

  auto* config = chat_setup_.config;
  admin::AdminWindows::Setup windows;
  windows.main = this;
  windows.profile = gift_setup_.profile;
  windows.engine = engine_;
  windows.lookups = admin_lookups_.get();
  windows.face_dir = admin_setup_.face_dir;
  windows.level_dir = admin_setup_.level_dir;
  windows.emotion_folder = chat_setup_.emotion_folder;
  windows.templates = admin_setup_.templates;
  windows.room_config = [config] {
    const auto store = config != nullptr ? config->load() : nullptr;
    return store ? store->RoomConfig() : common::TRoomConfig{};
  };
  windows.save_config = [config](const common::TRoomConfig& c, const std::optional<common::TSysFontStyle>& font) {
    const auto store = config != nullptr ? config->load() : nullptr;
    if (!store) return;
    store->SetRoomConfig(c);
    if (font) store->SetFontStyle(common::TFontType::ftWelCome, *font);
  };
  windows.notice_font = [config] {
    const auto store = config != nullptr ? config->load() : nullptr;
    return store ? store->NoticeFontStyle() : common::TSysFontStyle{};
  };
  windows.set_notice_font = [config](const common::TSysFontStyle& font) {
    if (const auto store = config != nullptr ? config->load() : nullptr) store->SetFontStyle(common::TFontType::ftNotice, font);
  };
  windows.later = post;
  windows.exec = admin_setup_.exec;
  windows.show_seal = [this](uint32_t user_id) {
    if (option_parts_) option_parts_->ShowSealPicker(user_id);
  };
  windows.edit_templates = [this](common::TMsgEditType kind) {
    const auto store = option_setup_.templates ? option_setup_.templates() : nullptr;
    if (store) MessageTemplateEditor::ShowMagEditForm(kind, store);
  };
  windows.show_emotion = [this] {
    if (actions_) actions_->ShowEmotionForm(EmotionWindow::Notice);
  };
  windows.send_room_msg = [this](const std::u16string& msg, uint8_t type) {
    if (actions_) actions_->DoSendSetRoomMsg(msg, type);
  };
  windows.send_notice = [this](uint8_t kind, const std::u16string& html, bool test) {
    if (actions_) actions_->DoSendNotice(kind, html, test);
  };
  admin_windows_ = std::make_unique<admin::AdminWindows>(std::move(windows));
  sub_windows_->SetAdmin(admin_windows_.get());

  user_menu_view_ = std::make_unique<admin::RoomUserMenu>(
      user_menu_,
      [this](admin::MenuAction a) {
        if (admin_actions_) admin_actions_->Act(a);
      },
      [this](uint32_t user_id) {
        if (admin_actions_) admin_actions_->DoSetMenuTarget(user_id);
      });
  admin::AdminActions::Deps deps;
  deps.engine = engine_;
  deps.authority = &authority_;
  deps.members = &members_->store();
  deps.menu = user_menu_view_.get();
  deps.clipboard = admin_windows_.get();
  deps.dialogs = admin_windows_.get();
  deps.lookups = admin_lookups_.get();
  deps.private_view_exists = [this](uint32_t user_id) {
    return mics_ && mics_->controller() != nullptr && mics_->controller()->private_mics().GetExists(user_id);
  };
  deps.room_notice = [this] { return queue_.RoomNotice(); };
  deps.room_advert = [this] { return queue_.RoomAdvert(); };
  deps.unban_endpoint = admin_setup_.unban_endpoint;
  admin_actions_ = std::make_unique<admin::AdminActions>(std::move(deps));
  admin_windows_->SetActions(admin_actions_.get());

  actions.actions.user_menu = user_menu_view_.get();
  actions.actions.notice_dialog = admin_windows_.get();
  admin::AdminActions* admin = admin_actions_.get();
  QObject::connect(room_mng_button_, &QPushButton::clicked, this, [admin] { admin->ShowRoomMng(); });
  mics_->SetOnAddMicTime([admin](uint8_t mic_id) { admin->DoAddMicTime(mic_id); });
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
  } else if (option_parts_) {
    option_parts_->RoomShown();
  }
  QWidget::showEvent(event);
}

void RoomWindow::Wire() {
  SetViewStyle(width() > 1024 ? 1 : 0);
  auto link = [this](const LinkEvent& e) {
    if (controller_) controller_->OnLink(e);
  };
  WireMembers();
  for (const auto& [view, role] : {std::pair{horn_view(), ViewRole::Horn}, std::pair{public_view(), ViewRole::Public},
                                   std::pair{private_view(), ViewRole::Private},
                                   std::pair{to_me_view(), ViewRole::ToMe}}) {
    if (view == nullptr) continue;
    view->Init(BoundLinkKinds(role), link);
    // Before the room has its engine (and so its option parts) the views keep
    // their own defaults: scroll and automatic clear on.
    if (option_parts_) {
      const RoomOptions& options = *option_parts_->options();
      view->model().enable_scroll = options.EnableScroll();
      view->model().enable_clear = options.EnableClear();
    }
  }
  WireChatCentre();
  WireGifts();
}

void RoomWindow::WireGifts() {
  GiftPanel* panel = centre_->Giftpanel();
  RoomGiftActions* gifts = gift_actions_.get();
  if (gifts == nullptr) return;
  panel->OnGiveGift = [gifts](uint32_t to, int32_t gift, int32_t count, std::u16string_view word, bool hide) {
    gifts->DoGiveGift(to, gift, count, word, hide);
  };
  panel->OnSendFire = [gifts](uint8_t type, bool hide, int32_t count, int32_t gift) {
    gifts->DoSendFire(type, hide, count, gift);
  };
  panel->OnGetBuyCount = [gifts](int64_t price) { return gifts->DoGetBuyCount(price); };
  panel->OnShowTip = [this](std::u16string_view tip) {
    if (engine_ == nullptr) return;
    if (const auto e = engine_->load()) e->ShowTips(tip);
  };
  centre_->SetOnOpenApp([gifts](int32_t app, int32_t item) { gifts->DoOpenApp(app, item); });
}

void RoomWindow::LoadGifts() {
  const auto e = engine_ != nullptr ? engine_->load() : platform::RefPtr<engine::IClientEngine>{};
  // The catalogue as the download left it: loaded again at each entry, so
  // that a list or pictures fetched since show.
  const auto manager = gift_setup_.gifts ? gift_setup_.gifts() : nullptr;
  const std::u16string folder = FolderText(gift_folder_);
  if (manager && !folder.empty()) manager->LoadGift(folder);
  catalogue_ = manager ? manager->GiftInfoList() : nullptr;
  const std::vector<common::TGiftInfo> none;
  gift_pictures_.Load(gift_folder_, catalogue_ ? catalogue_->Gifts : none);
  // The engine's own list, as the folder has it now: it names the gifts of
  // the gift lines.
  if (e && !gift_folder_.empty()) e->InitGiftManager(folder);  // the list's file name is appended to it
  GiftPanel* panel = centre_->Giftpanel();
  std::shared_ptr<const GiftCatalogue> gifts =
      catalogue_ ? std::shared_ptr<const GiftCatalogue>(catalogue_, &catalogue_->Gifts) : nullptr;
  const common::TUserInHallInfo me = e ? e->GetMyInHallInfo() : common::TUserInHallInfo{};
  panel->InitGive(me.UserID, me.szNickName.str(), QString::fromStdString(gift_folder_.string()), std::move(gifts),
                  &gift_pictures_.ImgList());
  const auto config = gift_setup_.config ? gift_setup_.config() : nullptr;
  panel->SetLockVisible(config && config->LockVisible());
  // The app list, read once per login.
  auto apps = gift_setup_.apps ? gift_setup_.apps() : nullptr;
  if (apps && apps->Apps().empty()) apps->Load();
  apps_ = apps;
  std::vector<ChatCentreFrame::AppItem> items;
  if (apps_) {
    const AppIcons& icons = CurrentAppIcons();
    for (size_t i = 0; i < apps_->Apps().size(); ++i) {
      const AppInfo& app = apps_->Apps()[i];
      items.push_back({app.ID, QString::fromStdU16String(app.Name),
                       QPixmap::fromImage(icons.ImgList().At(static_cast<int>(i)))});
    }
  }
  centre_->LoadAppList(items);
}

const AppIcons& RoomWindow::CurrentAppIcons() {
  const AppIcons* icons = pictures_ != nullptr ? pictures_->LoadedAppIcons() : nullptr;
  if (icons != nullptr && apps_ && icons->ImgList().Count() == static_cast<int>(apps_->Apps().size())) return *icons;
  if (apps_) app_icons_.Load(apps_->Apps());
  return app_icons_;
}

void RoomWindow::ShowAppList() {
  if (!apps_ || !gift_actions_) return;
  if (!app_list_) {
    app_list_ = std::make_unique<AppListWindow>();
    RoomGiftActions* gifts = gift_actions_.get();
    app_list_->OnOpenApp = [gifts](int32_t app, int32_t item) { gifts->DoOpenApp(app, item); };
    app_list_->InitData(*apps_, CurrentAppIcons().ImgList());
  }
  app_list_->ShowAbove(QCursor::pos());
}

void RoomWindow::HideDynamicForm() {
  if (sub_windows_) sub_windows_->HideDynamicForm();
}

void RoomWindow::WireChatCentre() {
  auto engine = [this] { return engine_ != nullptr ? engine_->load() : platform::RefPtr<engine::IClientEngine>{}; };
  centre_->SetOnShowTip([engine](std::u16string_view tip) {
    if (const auto e = engine()) e->ShowTips(tip);
  });
  if (actions_) {
    RoomChatActions* actions = actions_.get();
    centre_->SetOnSendChat([actions](uint32_t to, std::u16string_view nick, bool stealthily, bool auto_reply,
                                     bool auto_welcome, std::u16string_view text) {
      return actions->DoSendChat(to, nick, stealthily, auto_reply, auto_welcome, text);
    });
    centre_->SetOnSendAccalim([actions](uint32_t to) { actions->DoSendAccalim(to); });
    centre_->SetOnShowRoomNotice([actions] { actions->ShowRoomNotice(); });
    centre_->SetOnShowEmotionForm([actions](int) { actions->ShowEmotionForm(EmotionWindow::Chat); });
    centre_->SetOnShowQuickReply([actions](QPoint at) { actions->ShowQuickReply({at.x(), at.y()}); });
    centre_->announcement()->SetCheckEditRoomMsg([actions] { return actions->DoCheckEditRoomMsg(); });
    centre_->announcement()->SetOnSendSetRoomMsg([actions](const QString& text, int type) {
      actions->DoSendSetRoomMsg(text.toStdU16String(), static_cast<uint8_t>(type));
    });
  }
  if (option_parts_) option_parts_->WireCentre();
  centre_->SetEmotionFolder(chat_setup_.emotion_folder);
  if (chat_setup_.filters) centre_->SetFilters(chat_setup_.filters());
  // The stored chat font: read for the own user, shown once; every change
  // of the font bar is kept in the store (the engine formats with it).
  if (chat_setup_.config != nullptr) {
    if (const auto store = chat_setup_.config->load()) {
      const auto e = engine();
      try {
        if (e) store->ReadFontConfig(e->GetMyInHallInfo().UserID);
      } catch (const std::exception& error) {
        WriteDailyLog(std::string("room: font settings not read: ") + error.what());
      }
      const common::TSysFontStyle stored = store->ChatFontStyle();
      const common::TSysFontStyle font = UsableChatFont(stored);
      // The engine formats the own lines with the stored style: it must be
      // the one the bar shows.
      if (std::memcmp(&font, &stored, sizeof font) != 0) store->SetFontStyle(common::TFontType::ftChat, font);
      centre_->InitFont(font);
    }
    centre_->SetOnChangeFont([config = chat_setup_.config](const common::TSysFontStyle& style) {
      if (const auto store = config->load()) store->SetFontStyle(common::TFontType::ftChat, style);
    });
  }
}

void RoomWindow::WireMembers() {
  members_->OnSelectUser = [this](uint32_t id, const QString& nick) {
    if (select_user_) {
      select_user_(id, nick.toStdU16String());
    } else if (actions_) {
      actions_->DoSelectUser(id, nick.toStdU16String());
    } else {
      members_->LocationUser(id);
    }
  };
  // The user menu: the member list pops it for the row it selected.
  members_->SetPopupMenu(user_menu_);
  members_->OnSetMenuItem = [this](uint32_t id, const QString& nick) {
    if (admin_actions_) admin_actions_->DoSetMenuItem(id, nick.toStdU16String());
  };
  members_->OnAddFirend = [this] {
    if (!level_intro_) level_intro_ = new LevelIntroWindow(this);
    level_intro_->show();
    level_intro_->raise();
  };
  members_->SetRedName([this](uint8_t user_level, uint8_t mng_level) { return authority_.RedName(user_level, mng_level); });
  members_->LoadImgDraw(&member_pictures_);
}

void RoomWindow::SetUserLevelManager(const platform::Slot<common::TUserLevelManager>* levels) {
  levels_ = levels;
  if (sub_windows_) sub_windows_->SetLevels(levels);
  members_->SetUserLevelManager(levels);
}

void RoomWindow::SetLevelFolder(const std::filesystem::path& folder) { mics_->SetLevelFolder(folder); }

void RoomWindow::SetViewStyle(int type) {
  view_style_ = type == 1 ? 1 : 0;
  Layout();
  // The mic frames' pictures from the mic folder: the background, the level
  // bars' strip (without it no bar is drawn) and the closed picture.
  const auto mic = [this](const char* name) {
    return option_setup_.mic_folder.empty() ? QString()
                                             : QString::fromStdString((option_setup_.mic_folder / name).string());
  };
  centre_->SetViewStyle(view_style_, mic("320x240.bmp"), 0, mic("mic.bmp"), mic("320x240-.bmp"));
  centre_->SetPosation();
}

void RoomWindow::Layout() {
  const int h = height();
  left_->setGeometry(0, 0, kLeftWidth, h);
  header_->setGeometry(0, 0, kLeftWidth, kHeaderHeight);
  // The horn view takes a quarter of what the header leaves.
  const int rest = std::max(0, h - kHeaderHeight);
  const int horn = rest / 4;
  const int speaker = option_parts_ ? kSpeakerStrip : 0;
  const int members = std::max(0, rest - horn - MicPanel::kHeight - speaker);
  members_->setGeometry(0, kHeaderHeight, kLeftWidth, members);
  mics_->panel()->setGeometry(0, kHeaderHeight + members, kLeftWidth, MicPanel::kHeight);
  if (option_parts_) {
    QWidget* button = option_parts_->btnSpeaker();
    button->setParent(left_);
    button->setGeometry(kLeftWidth - 84, h - horn - speaker + 2, 80, speaker - 4);
    button->show();
  }
  horn_.widget->setGeometry(0, h - horn, kLeftWidth, horn);
  const int centre_width = std::max(0, width() - kLeftWidth - kSpacer);
  centre_->setGeometry(kLeftWidth + kSpacer, 0, centre_width, h);
}

void RoomWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
  // A running firework re-centres over the chat centre.
  if (gift_setup_.send_slide_msg) gift_setup_.send_slide_msg(0);
}

void RoomWindow::HideSlide() { SlideWindow::HideSlide(); }
void RoomWindow::ShowSlide() { SlideWindow::ShowSlide(); }
void RoomWindow::StopSlide() { SlideWindow::StopSlide(); }
void RoomWindow::HideGifCartoon() { GifCartoonWindow::HideGif(); }

void RoomWindow::ShowGift() {
  if (sub_windows_) sub_windows_->ShowGift();
}

void RoomWindow::ShowBatchSend() {
  if (sub_windows_) sub_windows_->ShowBatchSend();
}

void RoomWindow::ShowRunwayGift(uint32_t user_id) {
  if (sub_windows_) sub_windows_->ShowRunwayGift(user_id);
}

void RoomWindow::ShowExchangeTick() {
  if (sub_windows_) sub_windows_->ShowExchangeTick();
}

void RoomWindow::ShowMyCar() {
  if (sub_windows_) sub_windows_->ShowMyCar();
}

void RoomWindow::InitAVForm() {
  centre_->RoomEntered();
  LoadGifts();
  if (controller_) controller_->InitAVForm();
}

void RoomWindow::SetRoomName(const QString& room) {
  room_label_->setText(room);
  room_label_->setToolTip(room);
}

void RoomWindow::CloseAVFirst() {
  if (controller_) controller_->CloseAVFirst();
}

void RoomWindow::ClearRoomView() {
  if (controller_) controller_->ClearRoomView();
}

void RoomWindow::SetMicOption() { mics_->ShowMixerWindow(); }

void RoomWindow::SendCollectRoom() {
  if (engine_ == nullptr) return;
  if (auto e = engine_->load()) e->SendCollectRoom();
}

QString RoomWindow::room_title() const {
  return centre_->announcement()->astTitle()->Lines().join(u'\n');
}

}  // namespace client::room
