// The option pieces inside the room window (recording chat views, a fake
// engine, no browser): the centre's buttons enabled and bound, the recharge
// and share addresses, the lecturer of mic 1, quick replies, horns and seals.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "client/base/MessageTemplates.h"
#include "client/base/SealList.h"
#include "client/room/RoomWindow.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/room/options/LecturePanelText.h"
#include "client/room/options/RoomOptionMenus.h"
#include "client/room/options/RoomPageAddresses.h"
#include "client/room/options/SealHorn.h"
#include "client/room/options/Templates.h"
#include "client/shell/GlobalSetting.h"
#include "common/Endpoints.h"
#include "common/UserConfigStore.h"
#include "tests/client/room/FakeChatViews.h"
#include "tests/engine/support/FakeEngine.h"
#include "tests/support/EventLoopWait.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;

// Keeps the requested pages in place of a browser. An account request is joined to "id,hash,room",
// so one string comparison checks its three values.
struct RecordingPages final : WebPages {
  void ShowWeb(const std::u16string& address, bool scroll) override { web.emplace_back(address, scroll); }
  void ShowMyAccount(uint32_t id, const std::u16string& hash, uint32_t room) override {
    accounts.push_back(std::to_string(id) + "," + platform::to_utf8(hash) + "," + std::to_string(room));
  }
  std::vector<std::pair<std::u16string, bool>> web;
  std::vector<std::string> accounts;
};

// SetUp prepares the engine and the files but opens no window. Tests call Open themselves, so they
// can first change what the window will find, such as the user or the templates.
class RoomOptionsWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    common::TUserInHallInfo me{};
    me.UserID = 1001;
    me.UserLevel.set_raw(9);
    me.szPassword = u"0123456789ABCDEF0123456789ABCDEF";
    engine->set_me(me);
    common::TUserInRoomInfo own{};
    own.UserID = 1001;
    own.NickName = u"我";
    own.UserLevel.set_raw(9);
    engine->set_own(own);
    common::TUserInRoomInfo teacher{};
    teacher.UserID = 8001;
    teacher.NickName = u"王老师";
    engine->add_user(teacher);
    common::TRoomInfo room{};
    room.RoomID = 7001;
    engine->set_room(room);
    // The address holds Chinese characters, "&" and "%", which have to be escaped inside another
    // address, so the share test runs on difficult input.
    engine->set_rtmp({u"rtmp://x", u"http://w/房间?id=7001&p=100%"});
    engine->set_horn_money(500, 2000);
    engine->set_user_state(1001, common::TUserStateType::usCanSendHorn);
    config_slot.store(std::make_shared<common::TUserConfigManager>(dir.path().toStdString()));
    const std::filesystem::path base = dir.path().toStdString();
    // The file must be complete before TSealManager is built from this folder; the unnamed stream
    // closes at the end of the statement. Seal 7 belongs to group 2, and both numbers return in
    // the SendSeal check.
    std::ofstream(base / "SealList.xml")
        << "<config><SealItem SealID=\"7\" SealName=\"红印\" SealPrice=\"100\" ShowTime=\"30\" GroupID=\"2\"/></config>";
    seals = std::make_shared<TSealManager>(base);
    templates->SetBatchSave(false);
  }

  // The setups are handed over before the engine is bound and the window shown, so the option
  // parts find their sources. parts is fetched last, from the finished window.
  void Open() {
    OptionSetup setup;
    setup.templates = [this] { return templates; };
    setup.seals = [this] { return seals; };
    // Other ids get another name, so looking up the wrong lecturer would show in the panel.
    setup.lecture_info = [](uint32_t id) {
      TLectureJSON info;
      info.UserID = id;
      info.NickName = id == 8001 ? u"王老师" : u"李老师";
      info.MainlyContent = u"股票入门";
      return info;
    };
    setup.open_external = [this](const std::u16string& a) { opened.push_back(a); };
    setup.web_pages = &pages;
    room = std::make_unique<RoomWindow>(&hall, nullptr, views.factory());
    room->SetChatSetup({dir.path() + "/", nullptr, &config_slot, {}});
    room->SetOptionSetup(std::move(setup));
    room->SetInterface(&engine_slot);
    room->resize(1200, 700);
    room->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room.get()));
    parts = room->option_parts();
    ASSERT_NE(parts, nullptr);
  }

  // dir comes first because the templates' file path is made from it.
  QTemporaryDir dir;
  QWidget hall;
  testing::FakeChatViews views;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  platform::Slot<common::TUserConfigManager> config_slot;
  std::shared_ptr<TMsgEditManager> templates =
      std::make_shared<TMsgEditManager>(std::filesystem::path(dir.path().toStdString()) / "MsgEditList.xml");
  std::shared_ptr<TSealManager> seals;
  RecordingPages pages;
  std::vector<std::u16string> opened;
  // Declared after the pages, slots and lists it uses, so it is destroyed before them. parts
  // points into this window and must not be used once it is gone.
  std::unique_ptr<RoomWindow> room;
  RoomOptionParts* parts = nullptr;
};

TEST_F(RoomOptionsWiring, CentreButtonsAreEnabledAndOpenTheirPages) {
  Open();
  ChatCentreFrame* centre = room->chat_centre();
  for (QWidget* w : std::initializer_list<QWidget*>{centre->btnEmotion(), centre->frameFont()->btnEmotion(),
                                                   centre->btnQuickReply(), centre->btnClear(), centre->btnSettings(),
                                                   centre->btnRecharge(), centre->btnMyAccount()})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(centre->btnMyAccount()->text(), QStringLiteral("我的帐户"));
  centre->btnRecharge()->click();
  ASSERT_EQ(opened.size(), 1u);
  // The helper builds the expected address, so this checks which values are passed: room 7001,
  // level 9, user 1001 and the hash. The exact text of the address is not under test here.
  EXPECT_EQ(opened[0], RechargeAddress(common::GetWebURL(18), 7001, 9, 1001, u"0123456789ABCDEF0123456789ABCDEF"));
  parts->btnHompage()->click();
  ASSERT_EQ(pages.web.size(), 1u);
  EXPECT_EQ(pages.web[0].first, ShareAddress(common::GetWebURL(41), u"http://w/房间?id=7001&p=100%"));
  EXPECT_FALSE(pages.web[0].second);
  centre->btnMyAccount()->click();
  EXPECT_EQ(pages.accounts, std::vector<std::string>{"1001,0123456789ABCDEF0123456789ABCDEF,7001"});
  parts->btnCollect()->click();
  EXPECT_EQ(engine->record.named("SendCollectRoom").size(), 1u);
  // The options menu next to the cursor, its marks from the store.
  centre->SetCursorSource([] { return QPoint(400, 300); });
  centre->btnSettings()->click();
  EXPECT_TRUE(parts->menus()->ppCustomSetting()->isVisible());
  // The options menu opens 160 to the left of the cursor and 1 below it: (400 - 160, 300 + 1). The
  // clear menu further down opens exactly at the cursor.
  EXPECT_EQ(parts->menus()->ppCustomSetting()->pos(), QPoint(240, 301));
  // An open popup grabs mouse and keyboard, so it is closed before the next button is clicked.
  parts->menus()->ppCustomSetting()->hide();
  centre->btnClear()->click();
  EXPECT_EQ(parts->menus()->pmClearHtml()->pos(), QPoint(400, 300));
  parts->menus()->pmClearHtml()->hide();
}

// The guest replaces the user from SetUp before Open, so the window is bound to a guest from the
// start. The recharge address then carries the room alone, without level, id or hash.
TEST_F(RoomOptionsWiring, AGuestHasNoAccountPageAndARoomOnlyRecharge) {
  common::TUserInHallInfo guest{};
  guest.UserID = 3000001;
  engine->set_me(guest);
  Open();
  ChatCentreFrame* centre = room->chat_centre();
  EXPECT_FALSE(centre->btnMyAccount()->isEnabled());
  centre->btnRecharge()->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], common::GetWebURL(18) + u"?roomid=7001");
}

TEST_F(RoomOptionsWiring, TheLecturerOfMicOneIsLookedUpAndClearedWhenHeLeaves) {
  Open();
  LecturePanel* panel = parts->lecture_panel();
  EXPECT_EQ(panel->lblNickName()->text(), QStringLiteral("麦序:"));
  // The engine has to name the lecturer before the event is sent, because the test expects the
  // panel to follow whoever holds mic 1.
  engine->set_mic_one(8001);
  room->sink().UserUpMic(8001, common::TMicState::msPublic, 0);
  // The lookup's answer arrives later through the event loop, so the test serves events until the
  // name appears, for at most 10 seconds.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return panel->lblNickName()->text() == "王老师"; }, 10000));
  EXPECT_EQ(panel->lblID()->text(), QStringLiteral("ID:8001"));
  EXPECT_EQ(panel->lblJob()->text(), QStringLiteral("简介:股票入门"));
  // Mic 1 is emptied before the event for the same reason. Clearing needs no lookup, so the panel
  // is checked at once without waiting.
  engine->set_mic_one(0);
  room->sink().UserDownMic(8001, common::TMicState::msPublic);
  EXPECT_EQ(panel->lblNickName()->text(), QStringLiteral("麦序:"));
  EXPECT_EQ(panel->lblJob()->text(), QStringLiteral("简介:暂无"));
}

// Follows three features from their widget to the engine's record, using the entry, the prices and
// the seal file prepared beforehand.
TEST_F(RoomOptionsWiring, QuickRepliesHornsAndSealsReachTheEngine) {
  common::TMsgEditInfo reply;
  reply.MsgEditType = common::TMsgEditType::metQuickReply;
  reply.MsgEditName = u"好的";
  reply.MsgEditContent = u"好的，收到";
  ASSERT_TRUE(templates->AddMagEditItem(reply));
  Open();
  ChatCentreFrame* centre = room->chat_centre();
  centre->btnQuickReply()->click();
  QuickReplyList* quick = parts->quick_reply_list();
  ASSERT_TRUE(quick->isVisible());
  ASSERT_EQ(quick->lbMesg()->count(), 1);
  quick->Choose(0);
  EXPECT_FALSE(quick->isVisible());
  const auto chats = engine->record.named("SendChatMessage");
  ASSERT_EQ(chats.size(), 1u);
  // Only the presence of the text is checked, as the recorded arguments hold more than the text.
  EXPECT_NE(chats[0].args.find("好的，收到"), std::string::npos);

  parts->btnSpeaker()->click();
  HornWindow* horn = parts->horn_window();
  ASSERT_TRUE(horn->isVisible());
  // These are the prices set on the engine in SetUp, so opening the horn window must have asked
  // for them.
  EXPECT_EQ(horn->lblShorn()->text(), QStringLiteral("(500金币/条，本区显示)"));
  EXPECT_EQ(horn->lblLhorn()->text(), QStringLiteral("(2000金币/条，全站显示)"));
  horn->edtHorn()->setPlainText(QStringLiteral("大家好"));
  horn->btnSend()->click();
  const auto horns = engine->record.named("SendHorn");
  ASSERT_EQ(horns.size(), 1u);
  // 7 is the small horn and 0 means without the room number. Comparing four characters leaves the
  // text after them out of the check.
  EXPECT_EQ(horns[0].args.substr(0, 4), "7,0,");

  // The id given here is the receiver, not the seal. The picker adds the chosen seal and its
  // group.
  parts->ShowSealPicker(8001);
  SealPicker* seal = parts->seal_picker();
  ASSERT_NE(seal, nullptr);
  seal->SelectSeal(7);
  seal->Confirm();
  const auto sent = engine->record.named("SendSeal");
  ASSERT_EQ(sent.size(), 1u);
  // Receiver 8001, group 2, seal 7. The test selects only the seal, so the group must have come
  // from the seal list.
  EXPECT_EQ(sent[0].args, "8001,2,7");
}

}  // namespace
}  // namespace client::room
