// The template editor's model over a real template file, the room's page
// addresses, and the lecturer lookup's worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>

#include "client/base/MessageTemplates.h"
#include "client/room/options/LectureLookup.h"
#include "client/room/options/RoomPageAddresses.h"
#include "client/room/options/TemplateEditorModel.h"
#include "client/shell/ClientConstants.h"
#include "client/shell/HttpJson.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"

namespace client::room {
namespace {

using common::TMsgEditType;
using Input = TemplateEditorModel::SaveInput;

Input Text(std::u16string title, std::u16string content) {
  Input in;
  in.title = std::move(title);
  in.plain_content = content;
  in.content = std::move(content);
  in.font_name = u"黑体";
  in.font = TemplateEditorModel::DefaultFont();
  in.font.FontSize = 14;
  return in;
}

struct EditorFixture {
  testing_support::TempDir dir;
  TMsgEditManager store{dir.path() / "MsgEditList.xml"};
  TemplateEditorModel model{&store};

  std::vector<std::u16string> stored_titles(TMsgEditType kind = TMsgEditType::metReason) {
    std::vector<std::u16string> names, ids;
    store.LoadMsgEditList(names, ids, kind);
    return names;
  }
};

TEST(TemplateEditorModel, NewThenSaveAddsAndSelectsThenSaveAgainUpdates) {
  EditorFixture f;
  f.model.Open(TMsgEditType::metReason);
  EXPECT_EQ(f.model.Caption(), u"操作理由");
  f.model.New();
  EXPECT_EQ(f.model.Save(Text(u"  刷屏 ", u"请勿刷屏")), u"");
  ASSERT_EQ(f.model.Ids().size(), 1u);
  const int32_t id = f.model.Ids()[0];
  EXPECT_GT(id, 0);
  EXPECT_EQ(f.model.Selected(), 0);
  EXPECT_FALSE(f.model.IsNew());
  EXPECT_EQ(f.model.fields().title, u"刷屏");  // trimmed, written back
  // Saved again without "新建": the same entry, renamed.
  EXPECT_EQ(f.model.Save(Text(u"刷屏了", u"请勿刷屏！")), u"");
  EXPECT_EQ(f.model.Ids(), std::vector<int32_t>{id});
  EXPECT_EQ(f.model.Titles(), std::vector<std::u16string>{u"刷屏了"});
  EXPECT_EQ(f.stored_titles(), std::vector<std::u16string>{u"刷屏了"});
  // A second new one takes the next id.
  f.model.New();
  EXPECT_EQ(f.model.Save(Text(u"广告", u"请勿发广告")), u"");
  ASSERT_EQ(f.model.Ids().size(), 2u);
  EXPECT_GT(f.model.Ids()[1], id);
  EXPECT_EQ(f.model.Selected(), 1);
}

TEST(TemplateEditorModel, DeletingSelectsTheSamePositionOrTheOneBefore) {
  EditorFixture f;
  f.model.Open(TMsgEditType::metQuickReply);
  for (const char16_t* t : {u"一", u"二", u"三"}) {
    f.model.New();
    ASSERT_EQ(f.model.Save(Text(t, std::u16string(t) + u"内容")), u"");
  }
  f.model.Select(2);
  f.model.Delete();  // the last one: the new last one is shown
  EXPECT_EQ(f.model.Titles(), (std::vector<std::u16string>{u"一", u"二"}));
  EXPECT_EQ(f.model.Selected(), 1);
  EXPECT_EQ(f.model.fields().title, u"二");
  f.model.Select(0);
  f.model.Delete();
  EXPECT_EQ(f.model.Selected(), 0);
  EXPECT_EQ(f.model.fields().title, u"二");
  f.model.Delete();  // the only one: cleared fields, default font
  EXPECT_TRUE(f.model.Titles().empty());
  EXPECT_EQ(f.model.Selected(), -1);
  EXPECT_EQ(f.model.fields().title, u"");
  EXPECT_EQ(f.model.fields().font.FontName.str(), u"宋体");
  EXPECT_EQ(f.model.fields().font.FontSize, 12);
  EXPECT_TRUE(f.stored_titles(TMsgEditType::metQuickReply).empty());
}

TEST(TemplateEditorModel, DeleteWhileNewOnlyReselects) {
  EditorFixture f;
  f.model.Open(TMsgEditType::metSalutatory);
  f.model.New();
  ASSERT_EQ(f.model.Save(Text(u"欢迎", u"欢迎光临")), u"");
  f.model.New();
  f.model.Delete();
  EXPECT_FALSE(f.model.IsNew());
  EXPECT_EQ(f.model.fields().title, u"欢迎");
  EXPECT_EQ(f.stored_titles(TMsgEditType::metSalutatory).size(), 1u);
}

TEST(TemplateEditorModel, SaveRefusalsInOrder) {
  struct Case {
    Input input;
    const char16_t* box;
  };
  Input capitals = Text(u"标题", u"<SCRIPT>");
  Input expression = Text(u"", u"a xss:expression(b)");  // the filter comes before the title check
  Input title_script = Text(u"script", u"正文");          // the title is never filtered
  Input blank_title = Text(u"   ", u"正文");
  Input no_content = Text(u"标题", u"");
  const Case cases[] = {
      {capitals, u"包含非法字符,请重新输入！"},
      {expression, u"包含非法字符,请重新输入！"},
      {blank_title, u"请输入标题！"},
      {no_content, u"请输入内容！"},
      {title_script, u""},
  };
  for (const auto& c : cases) {
    EditorFixture f;
    f.model.Open(TMsgEditType::metBroadcast);
    f.model.New();
    EXPECT_EQ(f.model.Save(c.input), c.box);
    EXPECT_EQ(f.model.Titles().size(), std::u16string_view(c.box).empty() ? 1u : 0u);
  }
}

TEST(TemplateEditorModel, FontNameIsCutTo21Units) {
  EditorFixture f;
  f.model.Open(TMsgEditType::metAutoReply);
  f.model.New();
  Input in = Text(u"t", u"c");
  in.font_name = std::u16string(30, u'字');
  ASSERT_EQ(f.model.Save(in), u"");
  common::TMsgEditInfo item;
  ASSERT_TRUE(f.store.GetMsgEditItem(f.model.Ids()[0], item));
  EXPECT_EQ(item.MsgEditFontStyle.FontName.str(), std::u16string(21, u'字'));
  EXPECT_EQ(item.MsgEditFontStyle.FontSize, 14);
}

TEST(TemplateEditorModel, FailedStoreLeavesTheListUnchanged) {
  testing_support::TempDir dir;
  // A folder where the file should be: nothing can be written.
  std::filesystem::create_directories(dir.path() / "MsgEditList.xml");
  TMsgEditManager store(dir.path() / "MsgEditList.xml");
  TemplateEditorModel model(&store);
  model.Open(TMsgEditType::metReason);
  model.New();
  EXPECT_EQ(model.Save(Text(u"t", u"c")), u"");
  EXPECT_TRUE(model.Titles().empty());
  EXPECT_TRUE(model.IsNew());
  TemplateEditorModel none(nullptr);
  none.Open(TMsgEditType::metReason);
  none.New();
  none.Save(Text(u"t", u"c"));
  EXPECT_TRUE(none.Titles().empty());
}

TEST(TemplateEditorModel, CaptionsByKindAndReopening) {
  EditorFixture f;
  EXPECT_EQ(f.model.Caption(), u"编辑");
  f.model.Open(TMsgEditType::metQuickReply);
  EXPECT_EQ(f.model.Caption(), u"编辑");  // no caption of its own
  const std::pair<TMsgEditType, const char16_t*> captions[] = {
      {TMsgEditType::metRoomAffiche, u"房间公告编辑"},
      {TMsgEditType::metSalutatory, u"迎宾词编辑"},
      {TMsgEditType::metBroadcast, u"广播编辑"},
      {TMsgEditType::metReason, u"操作理由"},
      {TMsgEditType::metAutoReply, u"操作理由"},  // the last one shown stays
  };
  for (const auto& [kind, caption] : captions) {
    f.model.Open(kind);
    EXPECT_EQ(f.model.Caption(), caption);
  }
  // Another kind's list; back again, the entry shown before is shown again.
  f.model.Open(TMsgEditType::metReason);
  f.model.New();
  ASSERT_EQ(f.model.Save(Text(u"甲", u"甲甲")), u"");
  f.model.New();
  f.model.Open(TMsgEditType::metReason);
  EXPECT_FALSE(f.model.IsNew());
  EXPECT_EQ(f.model.fields().title, u"甲");
  f.model.Open(TMsgEditType::metBroadcast);
  EXPECT_TRUE(f.model.Titles().empty());
}

// ---------------------------------------------------------------- addresses

TEST(RoomPageAddresses, Recharge) {
  EXPECT_EQ(RechargeAddress(u"http://pay/recharge.aspx", 7001, 0, 1001, u"ABC"),
            u"http://pay/recharge.aspx?roomid=7001");
  const std::u16string hash(40, u'F');
  EXPECT_EQ(RechargeAddress(u"http://pay/recharge.aspx", 7001, 3, 1001, hash),
            u"http://pay/recharge.aspx?roomid=7001&userId=1001&UserPass=" + std::u16string(33, u'F'));
}

TEST(RoomPageAddresses, ShareFillsEightMarkersInOrder) {
  const std::u16string got = ShareAddress(u"http://s/?u=%s&t=%s&a=%s&b=%s&c=%s&d=%s&e=%s&f=%s",
                                          u"http://w/房间 7001?x=%s&y=100%");
  EXPECT_EQ(got,
            u"http://s/?u=http%3A%2F%2Fw%2F%E6%88%BF%E9%97%B4+7001%3Fx%3D%25s%26y%3D100%25&t=0"
            u"&a=" + URLEncodeUTF8(u"我在用Ovra直播客户端，超级好用的股票交流软件，跟我一起来试试吧^_^...") +
                u"&b=" + URLEncodeUTF8(u"超级好用的股票交流视频软件") + u"&c=" +
                URLEncodeUTF8(u"Ovra直播客户端，股票，讲师") + u"&d=&e=&f=");
  // Fewer or more markers: filled as far as they go, the rest empty.
  EXPECT_EQ(ShareAddress(u"a%sb%s", u"x"), u"axb0");
  EXPECT_EQ(ShareAddress(u"%s%s%s%s%s%s%s%s%s|", u""), ShareAddress(u"%s%s%s%s%s%s%s%s|", u""));
  EXPECT_EQ(ShareAddress(u"100%", u"x"), u"100%");
}

// ---------------------------------------------------------------- lookup

// A user-interface queue run by hand.
struct Queue {
  std::mutex m;
  std::deque<std::function<void()>> work;
  void post(std::function<void()> f) {
    std::lock_guard lock(m);
    work.push_back(std::move(f));
  }
  size_t run() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(m);
      now.swap(work);
    }
    for (auto& f : now) f();
    return now.size();
  }
};

TEST(LectureLookup, ShowsTheAnswerForTheCurrentHolderOnly) {
  Queue ui;
  std::vector<uint32_t> shown;
  std::latch first_asked(1);
  std::latch release_first(1);
  std::atomic<int> fetches{0};
  auto fetch = [&](uint32_t id) {
    ++fetches;
    if (id == 8001) {
      first_asked.count_down();
      release_first.wait();
    }
    TLectureJSON info;
    info.UserID = id;
    return info;
  };
  std::atomic<int> posted{0};
  {
    LectureLookup lookup(fetch, [&](std::function<void()> f) {
      ui.post(std::move(f));
      ++posted;
    }, [&](const TLectureJSON& info) { shown.push_back(info.UserID); });
    lookup.MicOneChanged(8001);
    first_asked.wait();
    lookup.MicOneChanged(8014);  // the holder changed while 8001 was looked up
    release_first.count_down();
    while (posted.load() < 2) std::this_thread::yield();
    ui.run();
    EXPECT_EQ(shown, std::vector<uint32_t>{8014});  // 8001's answer came late: dropped
    lookup.MicOneChanged(0);
    EXPECT_EQ(lookup.current(), 0u);
    lookup.MicOneChanged(8001);
  }
  // Answers posted after the lookup ended are dropped.
  ui.run();
  EXPECT_EQ(shown, std::vector<uint32_t>{8014});
  EXPECT_GE(fetches.load(), 2);
}

// Leaving the room while the lecturer service is silent: the lookup's
// transfer is stopped rather than waited out (its read limit is 20 s).
TEST(LectureLookup, EndingStopsAStalledLookupInsteadOfWaitingItOut) {
  using namespace std::chrono_literals;
  fakepeer::HttpFixture http;
  fakepeer::HttpFixture::PathScript stalled;
  stalled.body = "[{\"userid\": 8001}]";
  stalled.stall_after = 2;
  http.script("lecture", stalled);
  auto fetch = [&](uint32_t) {
    HttpLimits limits;
    limits.connect_timeout = 5000ms;
    limits.read_timeout = 20000ms;
    TLectureJSON info;
    if (http_get(http.script_url("lecture"), limits)) info.UserID = 8001;
    return info;
  };
  Queue ui;
  std::vector<uint32_t> shown;
  auto lookup = std::make_unique<LectureLookup>(fetch, [&](std::function<void()> f) { ui.post(std::move(f)); },
                                                [&](const TLectureJSON& info) { shown.push_back(info.UserID); });
  lookup->MicOneChanged(8001);
  ASSERT_TRUE(http.wait_holding(20s));
  auto ended = std::async(std::launch::async, [&] { lookup.reset(); });
  const bool prompt = ended.wait_for(10s) == std::future_status::ready;
  http.release_hold();
  ended.wait();
  EXPECT_TRUE(prompt);
  ui.run();
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace client::room
