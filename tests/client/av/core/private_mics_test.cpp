/*
 * Checks how the manager gives out slots, replaces and removes views, and places them on a grid.
 * The fake views write their calls into one shared log, so the order can be checked across views
 * as well as within one. The manager holds plain pointers and calls the views even from its
 * destructor, so the tests declare the log and the views before it.
 */
#include "client/av/core/PrivateMicManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using av::PrivateMicManager;
using testing::ElementsAre;

namespace {

struct Log {
  std::vector<std::string> lines;
};

// Dispose only writes a line and deletes nothing. The views can therefore live on the stack or in
// a unique_ptr, and one that was freed can be added again.
class FakeView final : public av::IPrivateMicView {
 public:
  FakeView(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void StopRecvAV() override { log_.lines.push_back("stop " + name_); }
  void HideView() override { log_.lines.push_back("hide " + name_); }
  void SetWaveOutVolume(int32_t v) override { log_.lines.push_back(name_ + " vol " + std::to_string(v)); }
  void Dispose() override { log_.lines.push_back("free " + name_); }

 private:
  Log& log_;
  std::string name_;
};

}  // namespace

TEST(PrivateMicManager, AddReplaceDeleteClear) {
  Log log;
  FakeView a(log, "a"), a2(log, "a2"), b(log, "b");
  {
    PrivateMicManager m;
    EXPECT_EQ(m.AddPrivateMic(8016, &a), 0);
    EXPECT_EQ(m.AddPrivateMic(8017, &b), 1);
    EXPECT_TRUE(m.GetExists(8016));
    EXPECT_EQ(m.GetPrivateMicForm(8017), &b);
    EXPECT_EQ(m.GetPrivateMicForm(9999), nullptr);
    // A second view of the same user replaces the first, in its slot.
    EXPECT_EQ(m.AddPrivateMic(8016, &a2), 0);
    // The old view is stopped before it is hidden and hidden before it is freed. The returned slot
    // stays 0, so the new view appears in the same place.
    EXPECT_THAT(log.lines, ElementsAre("stop a", "hide a", "free a"));
    EXPECT_EQ(m.GetPrivateMicForm(8016), &a2);
    log.lines.clear();
    m.SetWaveOutVolume(40);
    EXPECT_THAT(log.lines, ElementsAre("a2 vol 40", "b vol 40"));
    log.lines.clear();
    m.DeletePrivateMic(8017);
    m.DeletePrivateMic(8017);  // gone already: nothing
    EXPECT_THAT(log.lines, ElementsAre("stop b", "hide b", "free b"));
    EXPECT_FALSE(m.GetExists(8017));
    log.lines.clear();
    m.ClearPrivateMic();
    EXPECT_THAT(log.lines, ElementsAre("stop a2", "hide a2", "free a2"));
    EXPECT_EQ(m.Count(), 0u);
    log.lines.clear();
    // Added so that the manager still holds a view when the inner block ends and its destructor
    // runs.
    m.AddPrivateMic(1, &b);
  }
  // Destroying the manager frees what it holds.
  EXPECT_THAT(log.lines, ElementsAre("stop b", "hide b", "free b"));
}

TEST(PrivateMicManager, GridPositions) {
  struct Case {
    int slot, left, top;
  };
  // Four columns, 194 apart, and rows 188 apart. Slot 9 is column 1 in row 2: 247 + 194 = 441 and
  // 290 + 2 * 188 = 666.
  const Case cases[] = {{0, 247, 290}, {1, 441, 290}, {3, 829, 290}, {4, 247, 478}, {9, 441, 666}};
  for (const auto& c : cases) {
    EXPECT_EQ(PrivateMicManager::GetFormLeft(c.slot), c.left) << c.slot;
    EXPECT_EQ(PrivateMicManager::GetFormTop(c.slot), c.top) << c.slot;
  }
}

TEST(PrivateMicManager, ANewViewTakesTheLowestFreeSlot) {
  Log log;
  std::vector<std::unique_ptr<FakeView>> views;
  PrivateMicManager m;
  for (uint32_t id = 1; id <= 5; ++id) {
    views.push_back(std::make_unique<FakeView>(log, std::to_string(id)));
    EXPECT_EQ(m.AddPrivateMic(id, views.back().get()), static_cast<int>(id - 1));
  }
  // Users 1 to 5 hold slots 0 to 4, so this and the next call free slots 1 and 3. User 6 then
  // takes 1 and user 7 takes 3; with no gap left, user 8 gets 5. User 5 keeps slot 4 throughout,
  // so open views do not move.
  m.DeletePrivateMic(2);
  m.DeletePrivateMic(4);
  views.push_back(std::make_unique<FakeView>(log, "6"));
  EXPECT_EQ(m.AddPrivateMic(6, views.back().get()), 1);
  views.push_back(std::make_unique<FakeView>(log, "7"));
  EXPECT_EQ(m.AddPrivateMic(7, views.back().get()), 3);
  views.push_back(std::make_unique<FakeView>(log, "8"));
  EXPECT_EQ(m.AddPrivateMic(8, views.back().get()), 5);
  EXPECT_EQ(m.SlotOf(5), 4);
  m.ClearPrivateMic();
}
