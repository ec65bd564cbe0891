// The chat actions over the real engine core (fake room connection, manual
// clock): the engine's rate and length limits are the only ones, and a text
// they refuse is reported as not sent, so the input keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "client/room/chat/ChatViewModel.h"
#include "client/room/chat/RoomChatActions.h"
#include "client/room/RoomController.h"
#include "engine/html/ChatLink.h"
#include "engine/wire/Commands.h"
#include "platform/Text.h"
#include "tests/engine/core/RoomFixture.h"

namespace client::room {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kOther = 40;

class ChatLimits : public ::engine::testing::RoomTest {
 protected:
  ChatLimits() {
    list(user(kOther, u"甲"));
    context().records.write([](::engine::EngineRecords& r) {
      r.my_room.UserLevel.set_raw(3);
      r.my_room.State.MngLevel.set_raw(2);
    });
    engine_slot.store(platform::RefPtr<::engine::IClientEngine>(engine.get()));
  }
  ~ChatLimits() override { engine_slot.reset(); }

  bool say(std::u16string_view text) { return actions.DoSendChat(0, u"大家", false, false, false, text); }
  std::string last_line() { return lines().empty() ? "" : lines().back().first; }
  size_t sent() { return room->sent().size(); }

  platform::Slot<::engine::IClientEngine> engine_slot;
  RoomChatActions actions{RoomChatActions::Deps{&engine_slot, &config_slot, RoomPorts{}, ChatActionPorts{}}};
};

TEST_F(ChatLimits, RateAndLengthAreTheEnginesAndARefusalKeepsTheInput) {
  EXPECT_TRUE(say(u"第一句"));
  EXPECT_EQ(sent_ids(), std::vector<uint32_t>{wire::CMD_CHAT_MESSAGE});

  clock.advance(150ms);
  EXPECT_FALSE(say(u"第二句"));
  EXPECT_NE(last_line().find("文字消息发送过快，请休息一下！"), std::string::npos);
  EXPECT_EQ(sent(), 1u);

  clock.advance(50ms);  // 200 ms after the first line
  EXPECT_TRUE(say(u"第二句"));
  EXPECT_EQ(sent(), 2u);

  // A forwarded welcome 100 ms later: notices wait 1000 ms after a chat line.
  clock.advance(100ms);
  const auto click = ChatViewModel::Click(u"http://param/Welcome/9/" + chat_link::EncodeSegment(u"欢迎 甲 进入本房间！"),
                                          BoundLinkKinds(ViewRole::Public));
  ASSERT_TRUE(click.event.has_value());
  actions.OnLink(*click.event);
  EXPECT_NE(last_line().find("公告发送过快，请休息一下！"), std::string::npos);
  EXPECT_EQ(sent(), 2u);

  // 750 bytes of text with its line break go; one unit more does not.
  clock.advance(1s);
  EXPECT_TRUE(say(std::u16string(373, u'字') + u"\r\n"));
  EXPECT_EQ(sent(), 3u);
  clock.advance(1s);
  EXPECT_FALSE(say(std::u16string(374, u'字') + u"\r\n"));
  EXPECT_NE(last_line().find("发送失败：内容过长超750字节！"), std::string::npos);
  EXPECT_EQ(sent(), 3u);
}

// A line the engine refuses is never shown as said: the user sees the
// refusal only, however often the send is tried.
TEST_F(ChatLimits, OnlyALineThatWentOutIsEchoed) {
  struct Row {
    const char* name;
    std::chrono::milliseconds wait;
    std::u16string text;
    bool goes;
    const char* tip;
  };
  const Row rows[] = {
      {"first line", 0ms, u"第一句", true, nullptr},
      {"150 ms later", 150ms, u"太快的一句", false, "文字消息发送过快，请休息一下！"},
      {"sent again at once", 0ms, u"太快的一句", false, "文字消息发送过快，请休息一下！"},
      {"200 ms after the first", 50ms, u"第二句", true, nullptr},
      {"751 bytes", 1s, std::u16string(374, u'字') + u"\r\n", false, "发送失败：内容过长超750字节！"},
      {"750 bytes", 1s, std::u16string(373, u'字') + u"\r\n", true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clock.advance(row.wait);
    const size_t shown_before = lines().size();
    const size_t sent_before = sent();
    EXPECT_EQ(say(row.text), row.goes);
    EXPECT_EQ(sent(), sent_before + (row.goes ? 1 : 0));
    // The line's own text (its first 300 units, before any line break).
    const std::string said = platform::to_utf8(row.text.substr(0, std::min<size_t>(row.text.size(), 300)));
    size_t echoes = 0;
    const auto shown = lines();
    for (size_t i = shown_before; i < shown.size(); ++i) echoes += shown[i].first.find(said) != std::string::npos;
    EXPECT_EQ(echoes, row.goes ? 1u : 0u);
    if (row.tip != nullptr) {
      ASSERT_GT(shown.size(), shown_before);
      EXPECT_NE(shown.back().first.find(row.tip), std::string::npos) << shown.back().first;
    }
  }
}

TEST_F(ChatLimits, WelcomesHaveNoRateLimit) {
  actions.SendAutoWelcome(kOther, u"欢迎光临");
  actions.SendAutoWelcome(kOther, u"欢迎光临");
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{wire::CMD_WELCOME_MESSAGE, wire::CMD_WELCOME_MESSAGE}));
  // Not shown locally.
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace client::room
