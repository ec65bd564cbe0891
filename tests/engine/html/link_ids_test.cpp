// Link ids and concurrent formatting.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/engine/html/Fixture.h"

namespace html_test {
namespace {

// Checks that link ids stay distinct and at least three apart, first drawn directly, then read
// from fragments, then with two threads formatting while a third swaps the level and gift lists.
// WelcomeIds is the shared probe: it turns a fragment into UTF-8 and collects the number from each
// match, so id=1000welcome gives 1000 and a fragment without a match gives an empty vector.
std::vector<long long> WelcomeIds(const html::SafeHtml& fragment) {
  static const std::regex id_re("id=(\\d+)welcome");
  const std::string text = platform::to_utf8(fragment.str());
  std::vector<long long> ids;
  for (std::sregex_iterator it(text.begin(), text.end(), id_re), end; it != end; ++it) {
    ids.push_back(std::stoll((*it)[1].str()));
  }
  return ids;
}

// NextText draws from the same sequence as Next, so the third call continues at 1006, as text.
TEST(HtmlLinkIds, StepByThreeAndNeverRepeat) {
  html::LinkIdSource ids(1000);
  EXPECT_EQ(ids.Next(), 1000u);
  EXPECT_EQ(ids.Next(), 1003u);
  EXPECT_EQ(platform::to_utf8(ids.NextText()), "1006");
}

TEST(HtmlLinkIds, FragmentsAtOneClockTimeGetSeparateIds) {
  Env env;
  const TUserInRoomInfo user = MakeUser({2001, u"Bob", 4});
  const std::vector<long long> first = WelcomeIds(env.fmt.FormatUserEnterRoomHtml(&user));
  const std::vector<long long> second = WelcomeIds(env.fmt.FormatUserEnterRoomHtml(&user));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0], 1000);
  EXPECT_GT(second[0], first[0]);
  // With a first id of 1000 the second may not be 999, 1000 or 1001, because a fragment may also
  // use the number next to its own id.
  for (long long neighbour : {first[0] - 1, first[0], first[0] + 1}) EXPECT_NE(neighbour, second[0]);
}

// Two threads format while a third replaces the level and gift lists; every
// fragment is whole and every link id is unique.
TEST(HtmlConcurrency, FormattingWhileListsChange) {
  Env env;
  constexpr int kPerThread = 2000;
  const TUserInRoomInfo vip = MakeUser({2001, u"Bob", 4});
  const TUserInRoomInfo star = MakeUser({2000, u"Alice", 5, 0, 0, 0, 1, 10, 0});
  std::mutex m;
  std::condition_variable cv;
  int finished = 0;
  std::vector<long long> all_ids;
  bool bad_fragment = false;

  // Each worker collects into local vectors and takes the mutex once at the end, so the formatting
  // calls themselves can overlap with each other and with the list swaps.
  auto format = [&](const TUserInRoomInfo& u) {
    std::vector<long long> mine;
    bool bad = false;
    for (int i = 0; i < kPerThread; ++i) {
      const html::SafeHtml f = env.fmt.FormatUserEnterRoomHtml(&u);
      const auto ids = WelcomeIds(f);
      if (ids.size() != 1) bad = true;
      mine.insert(mine.end(), ids.begin(), ids.end());
    }
    std::lock_guard<std::mutex> lock(m);
    all_ids.insert(all_ids.end(), mine.begin(), mine.end());
    bad_fragment = bad_fragment || bad;
    ++finished;
    cv.notify_all();
  };
  std::thread a(format, std::cref(vip));
  std::thread b(format, std::cref(star));
  std::thread c([&] {
    for (int i = 0;; ++i) {
      {
        std::lock_guard<std::mutex> lock(m);
        if (finished == 2) break;
      }
      const std::u16string n = i % 2 ? u"VIP1" : u"贵宾";
      env.fmt.SetUserManager(std::make_shared<FakeLevels>(std::map<int, std::u16string>{{4, n}, {5, n}}));
      env.fmt.SetGiftManager(
          std::make_shared<FakeGifts>(std::map<int, html::GiftEntry>{{10, {n, u"朵", 1}}}));
    }
  });
  {
    // The predicate is tested before waiting, so a notification sent earlier is not lost. This
    // scope must release the mutex before the joins, since the other threads need it to finish.
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::minutes(5), [&] { return finished == 2; }));
  }
  a.join();
  b.join();
  c.join();
  EXPECT_FALSE(bad_fragment);
  ASSERT_EQ(all_ids.size(), 2u * kPerThread);
  std::sort(all_ids.begin(), all_ids.end());
  EXPECT_EQ(std::adjacent_find(all_ids.begin(), all_ids.end()), all_ids.end());
  // In sorted order the smallest allowed gap is one full step, such as 1000 to 1003, which is
  // stricter than being unique.
  for (std::size_t i = 1; i < all_ids.size(); ++i) EXPECT_GE(all_ids[i] - all_ids[i - 1], 3);
}

}  // namespace
}  // namespace html_test
