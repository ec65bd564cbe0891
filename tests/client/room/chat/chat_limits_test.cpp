// The chat actions over the real engine core (fake room connection, manual
// clock): the engine's rate and length limits are the only ones, and a text
// they refuse is reported as not sent, so the input keeps it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/room/chat/ChatViewModel.h"
#include "client/room/chat/RoomChatActions.h"
#include "client/room/RoomController.h"
#include "engine/html/ChatLink.h"
#include "engine/wire/Commands.h"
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

TEST_F(ChatLimits, WelcomesHaveNoRateLimit) {
  actions.SendAutoWelcome(kOther, u"欢迎光临");
  actions.SendAutoWelcome(kOther, u"欢迎光临");
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{wire::CMD_WELCOME_MESSAGE, wire::CMD_WELCOME_MESSAGE}));
  // Not shown locally.
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace client::room
