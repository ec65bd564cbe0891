// The game window program: its command line, its registry (two slots, a
// limit of at most 2, a block of exactly 12 bytes) and the program itself
// started twice (offscreen).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>

#include "client/base/AppRegistry.h"
#include "platform/Folders.h"
#include "platform/NamedObjects.h"
#include "tests/common/TempDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildProgram.h"
#include "tools/game/GameArgs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using game::GameArgs;
using game::ParseGameArgs;

std::chrono::system_clock::time_point Noon(int year, int month) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = 15;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(GameArgs, PositionalArgumentsWithTheirDefaults) {
  struct Case {
    std::vector<std::string> args;
    std::string url;
    int width, height;
    std::string caption, instance;
  };
  const Case cases[] = {
      {{"game"}, "", 400, 300, "未知名称", "Game2026-03"},
      {{"game", "http://h/g.html"}, "http://h/g.html", 400, 300, "未知名称", "Game2026-03"},
      {{"game", "u", "abc", "x1"}, "u", 400, 300, "未知名称", "Game2026-03"},
      {{"game", "u", "0", "-5"}, "u", 400, 300, "未知名称", "Game2026-03"},
      {{"game", "u", "800", "600", "游戏大厅"}, "u", 800, 600, "游戏大厅", "Game2026-03"},
      {{"game", "u", "800", "600", "c", "Poker"}, "u", 800, 600, "c", "Poker"},
  };
  for (const auto& c : cases) {
    const GameArgs g = ParseGameArgs(c.args, Noon(2026, 3));
    EXPECT_EQ(g.url, c.url);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.caption, c.caption);
    EXPECT_EQ(g.instance, c.instance);
  }
  EXPECT_EQ(game::ClampToScreen(5000, 1366), 1366);
  EXPECT_EQ(game::ClampToScreen(546, 1366), 546);
  EXPECT_EQ(game::GameBlockName(""), "Vantorel_20160108");
  EXPECT_EQ(game::GameBlockName("Game2026-03"), "Vantorel_Game2026-03");
  EXPECT_EQ(game::GameBlockName("Ovra直播"), "Vantorel_Ovra%E7%9B%B4%E6%92%AD");
}

// A block name of this test's own, removed at the end.
struct UniqueBlock {
  std::string instance = "GameTest" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  std::string name = game::GameBlockName(instance);
  ~UniqueBlock() { platform::SharedMemory::remove(name); }
  static inline int counter = 0;
};

TEST(GameRegistry, TheLimitReadsAtMostTwoAndIsWrittenZeroOutsideTheRange) {
  UniqueBlock b;
  client::AppRegistry r(b.name, game::GameRegistryRules());
  auto raw = platform::SharedMemory::open(b.name, 12, platform::SharedMemory::Size::Exactly);
  ASSERT_TRUE(raw);
  {
    auto lock = raw->lock();
    const int32_t five = 5;
    std::memcpy(raw->data(), &five, 4);
  }
  EXPECT_EQ(r.MaxCount(), 2);
  for (const auto& [written, read] : std::map<int32_t, int32_t>{{3, 0}, {-1, 0}, {1, 1}, {2, 2}, {0, 0}}) {
    r.SetMaxCount(written);
    EXPECT_EQ(r.MaxCount(), read) << written;
  }
}

TEST(GameRegistry, OneSlotPerCopyAndADeadCopysSlotIsFreed) {
  UniqueBlock b;
  client::AppRegistry r(b.name, game::GameRegistryRules());
  r.SetMaxCount(1);
  EXPECT_TRUE(r.Open());
  EXPECT_TRUE(r.Open());  // the same slot again
  EXPECT_EQ(r.FirstOther(), 0u);
  // Another copy is refused while we run; a copy that ended frees its slot.
  testsupport::ChildProcess refused([&](const testsupport::ChildSide&) {
    client::AppRegistry other(b.name, game::GameRegistryRules());
    return other.Open() ? 1 : (other.FirstOther() == r.Own() ? 0 : 2);
  });
  EXPECT_EQ(refused.wait(), 0);
  r.Close();
  testsupport::ChildProcess taker([&](const testsupport::ChildSide&) {
    client::AppRegistry other(b.name, game::GameRegistryRules());
    if (!other.Open()) return 1;
    std::_Exit(0);  // ends holding the slot, as a crash would
  });
  EXPECT_EQ(taker.wait(), 0);
  EXPECT_TRUE(r.Open());
}

TEST(GameRegistry, ABlockOfAnotherSizeIsNotOpenedAndNotTouched) {
  UniqueBlock b;
  auto client_block = platform::SharedMemory::open(b.name, 44);
  ASSERT_TRUE(client_block);
  unsigned char before[44];
  for (int i = 0; i < 44; ++i) client_block->data()[i] = static_cast<unsigned char>(i + 1);
  std::memcpy(before, client_block->data(), 44);
  client::AppRegistry r(b.name, game::GameRegistryRules());
  r.SetMaxCount(1);
  EXPECT_FALSE(r.Open());
  EXPECT_EQ(std::memcmp(before, client_block->data(), 44), 0);
}

// The program itself, offscreen, with folders of the test's own.
class GameProgram : public ::testing::Test {
 protected:
  std::unique_ptr<testsupport::ChildProgram> Start(std::vector<std::string> args) {
    args.insert(args.begin(), (platform::executable_folder() / "game").string());
    return std::make_unique<testsupport::ChildProgram>(
        args, std::map<std::string, std::optional<std::string>>{
                  {"GAME_TRACE", "1"},
                  {"QT_QPA_PLATFORM", "offscreen"},
                  {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                  {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
                  {"XDG_DATA_HOME", (dir_ / "data").string()},
                  {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                  {"XDG_CACHE_HOME", (dir_ / "cache").string()},
                  {"XDG_RUNTIME_DIR", dir_.path().string()},
              });
  }
  testing_support::TempDir dir_;
};

TEST_F(GameProgram, ASecondStartWithTheSameNameBringsTheFirstForwardAndEnds) {
  UniqueBlock b;
  auto first = Start({"data:text/html,<b>game</b>", "546", "341", "游戏", b.instance});
  ASSERT_TRUE(first->read_line_starting("game: shown", 60s)) << first->output();
  auto second = Start({"data:text/html,x", "300", "200", "again", b.instance});
  const auto code = second->wait_exit(60s);
  ASSERT_TRUE(code) << second->output();
  EXPECT_EQ(*code, 0);
  EXPECT_NE(second->output().find("game: already running"), std::string::npos) << second->output();
  EXPECT_TRUE(first->read_line_starting("game: show", 60s)) << first->output();
  EXPECT_NE(first->output().find("game: shown 546x341 游戏 " + b.instance), std::string::npos) << first->output();

  // Another name runs beside it.
  UniqueBlock other;
  auto third = Start({"", "200", "100", "c", other.instance});
  EXPECT_TRUE(third->read_line_starting("game: shown 200x100", 60s)) << third->output();
  for (auto* p : {first.get(), third.get()}) {
    p->terminate();
    EXPECT_TRUE(p->wait_exit(60s));
  }
}

// Without a fifth argument the program would take this month's instance of
// the user's own registry (a game the user runs would be brought forward):
// the defaults of the name are the table's above; here the sizes.
TEST_F(GameProgram, SizesThatAreNotNumbersGiveTheDefaultWindow) {
  UniqueBlock b;
  auto p = Start({"", "abc", "0", "未知名称", b.instance});
  ASSERT_TRUE(p->read_line_starting("game: shown", 60s)) << p->output();
  EXPECT_NE(p->output().find("game: shown 400x300 未知名称 " + b.instance), std::string::npos) << p->output();
  p->terminate();
  EXPECT_TRUE(p->wait_exit(60s));
}

}  // namespace
