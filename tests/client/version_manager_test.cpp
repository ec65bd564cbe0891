// The download bookkeeping over a service that keeps every request record:
// the record's layout, refusals, kinds by mission id, the running limit, the
// waiting queue and its cap.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/VersionManager.h"
#include "platform/Interface.h"
#include "platform/Text.h"

namespace client {
namespace {

class KeepingService final : public platform::RefCounted<engine::IDownLoadService> {
 public:
  std::vector<std::vector<uint8_t>> raw;  // each request's 1540 bytes
  std::vector<common::TDownloadRequest> requests;
  std::map<std::u16string, int32_t> running_urls;  // a running URL answers its id
  int32_t last_id = 0;

  int32_t GetDownLoadMissionCount() override { return 0; }
  int32_t AddDownLoadRequest(common::TDownloadRequest request) override {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&request);
    raw.emplace_back(bytes, bytes + sizeof request);
    requests.push_back(request);
    const std::u16string url = request.DownloadURL.str();
    if (const auto it = running_urls.find(url); it != running_urls.end()) return it->second;
    running_urls[url] = ++last_id;
    return last_id;
  }
  void StopDownLoad(int32_t) override {}
};

struct Fixture {
  platform::RefPtr<KeepingService> service = platform::make_ref<KeepingService>();
  platform::Slot<engine::IDownLoadService> slot;
  std::vector<std::function<void()>> posts;
  std::vector<std::string> log;
  VersionManager missions;

  explicit Fixture(int32_t parallel = 8, int32_t queued = 4000, bool with_service = true)
      : missions(VersionManager::Options{&slot,
                                         [this](std::function<void()> fn) {
                                           posts.push_back(std::move(fn));
                                           return true;
                                         },
                                         parallel, queued, [this](std::string_view l) { log.emplace_back(l); }}) {
    if (with_service) slot.store(service);
    missions.SetMsgHandle(0x1234);
  }
  void run_posts() {
    while (!posts.empty()) {
      auto fn = std::move(posts.front());
      posts.erase(posts.begin());
      fn();
    }
  }
  void request(const std::string& url, TResType kind = TResType::rtGift) {
    missions.DownServerFile("/data/Res/Gift", "/data/Res/Gift/" + url + ".bmp", "http://h.test/" + url, kind);
  }
};

uint16_t unit_at(const std::vector<uint8_t>& raw, size_t offset) {
  return static_cast<uint16_t>(raw[offset] | raw[offset + 1] << 8);
}

TEST(VersionManager, RequestRecordLayout) {
  Fixture f;
  f.missions.DownServerFile("/d", "/d/1.bmp", "http://h.test/1.bmp", TResType::rtGift);
  EXPECT_TRUE(f.service->requests.empty());  // started from the post, never inside the call
  f.run_posts();
  ASSERT_EQ(f.service->raw.size(), 1u);
  const auto& raw = f.service->raw[0];
  ASSERT_EQ(raw.size(), 1540u);
  EXPECT_EQ(raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24, 0x1234);
  const std::string file = "/d/1.bmp", folder = "/d", url = "http://h.test/1.bmp";
  for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(unit_at(raw, 4 + 2 * i), file[i]);
  for (size_t i = 0; i < folder.size(); ++i) EXPECT_EQ(unit_at(raw, 516 + 2 * i), folder[i]);
  for (size_t i = 0; i < url.size(); ++i) EXPECT_EQ(unit_at(raw, 1028 + 2 * i), url[i]);
  // The rest of each field is zero.
  for (size_t i = 4 + 2 * file.size(); i < 516; ++i) ASSERT_EQ(raw[i], 0) << i;
  for (size_t i = 516 + 2 * folder.size(); i < 1028; ++i) ASSERT_EQ(raw[i], 0) << i;
  for (size_t i = 1028 + 2 * url.size(); i < 1540; ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST(VersionManager, LongTextsAreRefusedWhole) {
  Fixture f;
  const std::string base = "http://h.test/";
  f.missions.DownServerFile("/d", "/d/a", base + std::string(255 - base.size(), 'x'), TResType::rtGift);  // fits
  f.missions.DownServerFile("/d", "/d/b", base + std::string(256 - base.size(), 'x'), TResType::rtGift);
  f.missions.DownServerFile("/d", "/d/" + std::string(300, 'n'), base + "c", TResType::rtGift);
  f.run_posts();
  ASSERT_EQ(f.service->requests.size(), 1u);
  EXPECT_EQ(f.service->requests[0].DownloadURL.str().size(), 255u);
  EXPECT_EQ(f.log.size(), 2u);
}

TEST(VersionManager, KindsByMissionId) {
  Fixture f;
  EXPECT_EQ(f.missions.GetResTypeByID(1), TResType::rtNone);
  f.request("list", TResType::rtGiftList);
  f.request("list", TResType::rtLecture);  // the same address while it runs: the same id
  f.request("photo", TResType::rtLecture);
  f.run_posts();
  EXPECT_EQ(f.missions.GetResTypeByID(1), TResType::rtGiftList);
  EXPECT_EQ(f.missions.GetResTypeByID(2), TResType::rtLecture);
  EXPECT_EQ(f.missions.GetResTypeByID(99), TResType::rtNone);
  EXPECT_EQ(f.missions.running(), 2u);  // the repeated id counts once
}

TEST(VersionManager, NoServiceStartsNothing) {
  Fixture f(8, 4000, false);
  f.request("1");
  f.request("2");
  f.run_posts();
  EXPECT_EQ(f.missions.running(), 0u);
  EXPECT_EQ(f.missions.queued(), 0u);
  EXPECT_EQ(f.log.size(), 1u);
}

TEST(VersionManager, LimitAndQueue) {
  Fixture f(2);
  for (int i = 1; i <= 5; ++i) f.request(std::to_string(i));
  f.run_posts();
  EXPECT_EQ(f.service->requests.size(), 2u);
  EXPECT_EQ(f.missions.running(), 2u);
  EXPECT_EQ(f.missions.queued(), 3u);
  // An end (finish or fail alike) starts the next from a post.
  f.missions.OnMissionEnded(1);
  EXPECT_EQ(f.service->requests.size(), 2u);
  ASSERT_EQ(f.posts.size(), 1u);
  f.run_posts();
  ASSERT_EQ(f.service->requests.size(), 3u);
  EXPECT_EQ(f.service->requests[2].DownloadURL.str(), u"http://h.test/3");
  f.missions.OnMissionEnded(1);  // already ended: nothing
  EXPECT_TRUE(f.posts.empty());
  f.missions.OnMissionEnded(77);  // never started here
  EXPECT_TRUE(f.posts.empty());
  f.missions.OnMissionEnded(2);
  f.missions.OnMissionEnded(3);
  f.run_posts();
  EXPECT_EQ(f.service->requests.size(), 5u);
  EXPECT_EQ(f.missions.queued(), 0u);
}

TEST(VersionManager, QueueFull) {
  Fixture f(1, 2);
  for (int i = 1; i <= 4; ++i) f.request(std::to_string(i));  // none started yet: 2 wait, 2 dropped
  EXPECT_EQ(f.missions.queued(), 2u);
  EXPECT_EQ(f.log.size(), 2u);
  f.run_posts();
  EXPECT_EQ(f.service->requests.size(), 1u);
}

TEST(VersionManager, MissionsBeforeTheWindowDoNotHoldAPlace) {
  Fixture f(1);
  f.missions.SetMsgHandle(0);
  f.request("1");
  f.request("2");
  f.run_posts();
  EXPECT_EQ(f.service->requests.size(), 2u);  // no end message will come for either
  EXPECT_EQ(f.missions.running(), 0u);
}

// Other threads (the lecturer lookup) only queue; the user-interface thread
// starts. Run under ThreadSanitizer too.
TEST(VersionManager, OtherThreadsQueueAndTheUiThreadStarts) {
  platform::RefPtr<KeepingService> service = platform::make_ref<KeepingService>();
  platform::Slot<engine::IDownLoadService> slot;
  slot.store(service);
  std::mutex posts_mutex;
  std::vector<std::function<void()>> posts;
  VersionManager missions(VersionManager::Options{&slot,
                                                  [&](std::function<void()> fn) {
                                                    std::lock_guard lock(posts_mutex);
                                                    posts.push_back(std::move(fn));
                                                    return true;
                                                  },
                                                  4, 4000, {}});
  missions.SetMsgHandle(0x1234);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&missions, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        missions.DownServerFile("/d", "/d/" + name, "http://h.test/" + name, TResType::rtLecture);
      }
    });
  }
  // The user-interface thread meanwhile: runs what was posted and ends
  // missions as they start.
  size_t ended = 0;
  const auto serve = [&] {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(posts_mutex);
      now.swap(posts);
    }
    for (auto& fn : now) fn();
    for (; ended < service->requests.size(); ++ended) missions.OnMissionEnded(static_cast<uint32_t>(ended + 1));
  };
  for (int round = 0; round < 1000 && service->requests.size() < 100; ++round) serve();
  for (auto& w : workers) w.join();
  for (int round = 0; round < 1000 && service->requests.size() < 100; ++round) serve();
  EXPECT_EQ(service->requests.size(), 100u);
  EXPECT_EQ(missions.queued(), 0u);
}

}  // namespace
}  // namespace client
