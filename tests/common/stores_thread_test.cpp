// The stores under concurrent use, as the engine's dispatch thread, the
// user-interface thread and the heartbeat thread use them. Run under the tsan
// preset; threads are joined, never waited for with sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/GiftList.h"
#include "common/UserConfigStore.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

using common::TFontType;
using common::TGiftManager;
using common::TGiveHtmlArgs;
using common::TRoomConfig;
using common::TSysFontStyle;
using common::TUserConfigManager;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

constexpr int kRounds = 200;
constexpr int kFileRounds = 30;  // every round writes and reads encrypted files

}  // namespace

TEST(StoreThreads, ReadersCopyWhileAWriterLoadsAndSaves) {
  platform::replace_settings(platform::Settings().with("Security", "AesKey", "thread key"));
  TempDir dir;
  TUserConfigManager m(dir / "F");
  ASSERT_TRUE(m.LoadRoomConfig(7));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kFileRounds; ++i) {
      TRoomConfig rc = m.RoomConfig();
      rc.AutoReplyStr = u"reply " + platform::from_utf8(std::to_string(i));
      rc.GiftCount = i;
      m.SetRoomConfig(rc);
      m.SaveRoomConfig(7);
      m.LoadRoomConfig(7);
      TSysFontStyle f;
      f.FontName = u"宋体";
      f.FontSize = static_cast<std::uint8_t>(i);
      m.SetFontStyle(TFontType::ftChat, f);
      m.SaveFontConfig(7);
      m.ReadFontConfig(7);
    }
    done = true;
  });
  std::thread reader([&] {
    std::size_t seen = 0;
    while (!done.load()) {
      const TRoomConfig rc = m.RoomConfig();
      seen += rc.AutoReplyStr.size() + static_cast<std::size_t>(rc.GiftCount >= 0);
      seen += m.ChatFontStyle().FontName.length();
      seen += m.WelcomeFontStyle().FontSize;
    }
    EXPECT_GT(seen + 1, 0u);
  });
  writer.join();
  reader.join();
  EXPECT_EQ(m.RoomConfig().AutoReplyStr, u"reply " + platform::from_utf8(std::to_string(kFileRounds - 1)));
  EXPECT_EQ(m.ChatFontStyle().FontSize, kFileRounds - 1);
  platform::replace_settings(platform::Settings());
}

TEST(StoreThreads, GiftReloadsDuringLookups) {
  TempDir dir;
  const std::u16string folder = platform::from_utf8(dir.path().string() + "/");
  write_bytes(dir / "GiftList.txt",
              "<L><G GiftID=\"1\" GiftPrice=\"10\" GiftName=\"one\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
              "<G GiftID=\"413\" GiftPrice=\"7\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/></L>");
  TGiftManager g;
  ASSERT_TRUE(g.LoadGiftOnly(folder));
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < kRounds; ++i) g.LoadGiftOnly(folder);
    done = true;
  });
  std::thread reader([&] {
    while (!done.load()) {
      const auto info = g.GetGiftInfo(1);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->GiftName, u"one");
      EXPECT_EQ(g.SmallYanHuaPrice(), 7u);
    }
  });
  loader.join();
  reader.join();
}

TEST(StoreThreads, RollFedSteppedAndClearedFromThreeThreads) {
  TGiftManager g;
  std::atomic<int> lines{0};
  g.SetOnFormatGiveHtml([&](const TGiveHtmlArgs& a) {
    lines.fetch_add(1);
    return a.bLast ? u"last" : u"step";
  });
  std::atomic<bool> done{false};
  std::thread dispatch([&] {
    bool clear = false;
    for (int i = 0; i < kRounds * 5; ++i) {
      g.AddSendGiftItem(static_cast<std::uint32_t>(i % 7), 1, 1, 1 + i % 40, 100, false, u"g", u"u", u"s",
                        u"r");
      g.SetShowCount(1 + i % 4);
      g.GetMoreSendGiftItem(clear);
      if (i % 13 == 0) g.DeleteByUserID(static_cast<std::uint32_t>(i % 7));
    }
    done = true;
  });
  std::thread ui([&] {
    while (!done.load()) {
      g.ClearSendGiftList();
      g.QueuedItems();
    }
  });
  std::thread heartbeat([&] {
    while (!done.load()) {
      g.Reset();
      g.ItemListCount();
    }
  });
  dispatch.join();
  ui.join();
  heartbeat.join();
  bool clear = false;
  while (g.ItemListCount() > 0) g.GetMoreSendGiftItem(clear);
  EXPECT_GT(lines.load(), 0);
}
