// Public chat lines formatted per second: kind 1 between two linked users,
// with a 60-character message holding one emoticon picture, and with one
// made of characters the chat handler writes as entities.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/html/HtmlFormat.h"
#include "platform/Clock.h"
#include "tests/engine/html/Entities.h"

namespace {

// Times one call, FormatPublicChat, in two runs that differ in the message alone. Each run
// prepares its message first and passes it to RunPublicChat, which sets up the formatter, two stub
// providers and two users before the timed loop. The stubs give fixed answers, so the level
// numbers do not change the level name and both ID options stay on.
class Levels final : public html::ILevelNames {
 public:
  std::u16string UserLevelName(int) const override { return u"VIP1"; }
};

class Options final : public html::IChatDisplayOptions {
 public:
  bool PublicChatShowID() const override { return true; }
  bool PrivateChatShowID() const override { return true; }
};

// The three levels are narrowed to one byte each before they are stored raw, so pass values from 0
// to 255; 256 would become 0.
common::TUserInRoomInfo User(std::uint32_t id, const char16_t* nick, int level, int special, int mng) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.NickName = nick;
  u.UserLevel.set_raw(static_cast<std::uint8_t>(level));
  u.State.SpecialLevel.set_raw(static_cast<std::uint8_t>(special));
  u.State.MngLevel.set_raw(static_cast<std::uint8_t>(mng));
  return u;
}

void RunPublicChat(benchmark::State& state, const html::SafeHtml& message) {
  // The clock and the id source are declared before the formatter, so they are destroyed after it.
  platform::ManualClock clock;
  html::LinkIdSource ids(1000);
  html::THtmlFormat fmt(clock, ids);
  fmt.SetImgPath({"/opt/chamberly/level", "/opt/chamberly/tip", "/opt/chamberly/gift", "/opt/chamberly/seal",
                  "/opt/chamberly/emotion"});
  fmt.SetUserManager(std::make_shared<Levels>());
  fmt.SetUserConfigManager(std::make_shared<Options>());
  const auto sender = User(2000, u"星空下的小猫咪", 5, 1, 2);
  // This nickname holds characters with a meaning in HTML, unlike the sender's.
  const auto receiver = User(2001, u"Receiver<&>", 9, 0, 0);
  common::TSysFontStyle font{};
  font.FontName = u"微软雅黑";
  font.FontSize = 12;
  font.FontColor = 0x0000FF;
  font.fsBold = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmt.FormatPublicChat(&sender, &receiver, message, font, 1));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PublicChatWithEmoticon(benchmark::State& state) {
  // 60 characters of which one is the picture of an emoticon code.
  const std::u16string text =
      u"今天的直播真精彩，主播唱得太好听了，大家一起来支持一下吧！" +
      std::u16string(u"<IMG src=\"file:///opt/chamberly/emotion/12.gif\" align=\"absmiddle\">") +
      u"明天同一时间再见，记得准时来哦，我们不见不散啦朋友们好";
  RunPublicChat(state, html::SafeHtml::FromEscaped(text));
}
BENCHMARK(BM_PublicChatWithEmoticon);

void BM_PublicChatAllEscaped(benchmark::State& state) {
  std::u16string raw;
  while (raw.size() < 60) raw += u"<&>\"";
  // Four characters are added a round, so 15 rounds give exactly 60 and this cuts nothing; it
  // matters if the pattern's length changes.
  raw.resize(60);
  // The entities are made here, ahead of the timed loop, so their making is not in the figure.
  RunPublicChat(state, html::SafeHtml::FromEscaped(html_test::Entities(raw)));
}
BENCHMARK(BM_PublicChatAllEscaped);

}  // namespace
