// The small dialogs' rules: the line label and choice, the room password,
// the remembered exit choice and the system message's count-down.
#include "client/shell/ShellDialogRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/UserConfigStore.h"
#include "tests/common/TempDir.h"

namespace {

using client::ExitState;

// Checks plain rule functions and a countdown object directly, with no window, event loop or real
// timer. The line, password and placement cases compare a returned value with a fixed one. The
// exit-choice cases share a fixture whose store lives in a temporary folder, and reread that
// folder through a second store. The countdown cases call Show first, then Tick by hand in place
// of a timer.
TEST(ShellDialogRules, LineLabelAndTheFirstCheckedBox) {
  EXPECT_EQ(client::NetLineLabel(0), u"系统判断您当前的网络类型为：电信");
  for (uint8_t line : {1, 2, 3}) EXPECT_EQ(client::NetLineLabel(line), u"系统判断您当前的网络类型为：联通");
  struct Case {
    std::array<bool, 4> boxes;
    std::optional<uint8_t> line;
  };
  const Case cases[] = {{{false, false, false, false}, std::nullopt},
                        {{true, false, false, false}, 0},
                        {{false, false, true, false}, 2},
                        {{false, false, false, true}, 3},
                        {{false, true, false, true}, 1}};
  for (const auto& c : cases) EXPECT_EQ(client::FirstCheckedLine(c.boxes), c.line);
}

TEST(ShellDialogRules, RoomPasswordIsTrimmed) {
  EXPECT_EQ(client::RoomPasswordAnswer(u"  8888 \t"), u"8888");
  // Only the ends are trimmed; a blank inside the password is kept.
  EXPECT_EQ(client::RoomPasswordAnswer(u"a b"), u"a b");
  EXPECT_EQ(client::RoomPasswordAnswer(u"   "), u"");
}

class ExitChoice : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store_.LoadRoomConfig(kUser)); }
  // What a later run reads from the file.
  uint8_t Stored() {
    // A fresh manager on the same folder has to load from disk, so a choice changed only in
    // store_'s memory would not show here.
    common::TUserConfigManager later(dir_.path() / "users");
    EXPECT_TRUE(later.LoadRoomConfig(kUser));
    return later.RoomConfig().ExitByQuery;
  }
  static constexpr uint32_t kUser = 1001;
  // Must stay declared before store_, whose initializer calls dir_.path(); members are built in
  // declaration order.
  testing_support::TempDir dir_;
  common::TUserConfigManager store_{dir_.path() / "users"};
};

TEST_F(ExitChoice, AnUncheckedBoxStoresNothing) {
  // Having nothing to remember still counts as success.
  EXPECT_TRUE(client::RememberExitChoice(store_, kUser, ExitState::Exit, false));
  EXPECT_EQ(store_.RoomConfig().ExitByQuery, 0);
  EXPECT_EQ(Stored(), 0);
}

TEST_F(ExitChoice, ARememberedChoiceIsStoredAndSaved) {
  // The second pass also shows that a new choice replaces the one already saved.
  for (ExitState state : {ExitState::Restart, ExitState::Exit}) {
    EXPECT_TRUE(client::RememberExitChoice(store_, kUser, state, true));
    EXPECT_EQ(store_.RoomConfig().ExitByQuery, static_cast<uint8_t>(state));
    EXPECT_EQ(Stored(), static_cast<uint8_t>(state));
  }
}

TEST(SysMessage, TicksCountDownFromTenAndCloseAfterTheOneThatShowsOne) {
  client::SysMessageCountdown countdown;
  countdown.Show(true);
  std::vector<std::u16string> captions;
  int ticks = 0;
  bool closed = false;
  // The limit of 100 ends the loop if the countdown never stops.
  while (countdown.Running() && ticks < 100) {
    const auto step = countdown.Tick();
    ++ticks;
    captions.push_back(step.caption);
    closed = step.close;
  }
  EXPECT_EQ(ticks, 10);
  EXPECT_TRUE(closed);
  ASSERT_EQ(captions.size(), 10u);
  // A tick's caption shows the count before it drops, so ten ticks show 10 to 1 and never 0.
  EXPECT_EQ(captions.front(), u"关闭  ( 10 )");
  EXPECT_EQ(captions[1], u"关闭  ( 9 )");
  EXPECT_EQ(captions.back(), u"关闭  ( 1 )");
  // Shown again, it starts over.
  countdown.Show(true);
  EXPECT_EQ(countdown.Left(), 10);
  EXPECT_EQ(countdown.Tick().caption, u"关闭  ( 10 )");
  EXPECT_FALSE(countdown.Tick().close);
  countdown.Close();
  EXPECT_FALSE(countdown.Running());
}

TEST(SysMessage, WithoutAutoCloseTheTimerDoesNotRun) {
  client::SysMessageCountdown countdown;
  countdown.Show(false);
  EXPECT_FALSE(countdown.Running());
  // Show sets the full count even when nothing will tick it down.
  EXPECT_EQ(countdown.Left(), 10);
}

TEST(SysMessage, PlacedAtTheBottomRightAboveTheTaskBar) {
  // x is 1366 - 300 = 1066; y is 768 - 200 - 25 = 543, leaving 25 pixels below the popup.
  EXPECT_EQ(client::SysMessagePlace(1366, 768, 300, 200), (client::PopupPlace{1066, 543}));
}

}  // namespace
