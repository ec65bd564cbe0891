// The download service against the fake HTTP server: messages to a recorder
// window on a fake UI thread, files in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/DownloadService.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/DownloadFixture.h"
#include "tests/peer/HttpFixture.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using engine::WM_DownLoadFail;
using engine::WM_DownLoadFinish;
using engine::WM_DownLoadMax;
using engine::WM_DownLoadPosition;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

size_t thread_count() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

fs::path part_of(const fs::path& target) {
  fs::path p = target;
  p += ".part";
  return p;
}

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 7 + i / 251) & 0xFF);
  return s;
}

class DownloadTest : public ::testing::Test {
 protected:
  // The default read time-out: a sanitizer build may need more than a short
  // one for a first answer. The silence cases set their own.
  void SetUp() override { platform::replace_settings(platform::Settings()); }
  static void short_read_timeout() {
    platform::replace_settings(platform::Settings().with("Timing", "HttpReadTimeoutMs", "200"));
  }
  void TearDown() override {
    service_.reset();
    platform::replace_settings(platform::Settings());
  }

  int32_t add(const std::string& path, const fs::path& file, const fs::path& local = {}) {
    return service_->AddDownLoadRequest(
        make_request(window_.handle(), http_.base_url() + path, file, local.empty() ? file.parent_path() : local));
  }
  // True once at most `left` mission threads run (each ending thread wakes this wait).
  bool wait_idle(size_t left = 0) {
    return platform::wait_pumping([&] { return service_->live_missions() <= left; }, kWait);
  }
  // Lets the window handle everything queued so far.
  void drain() { ui_.run([] {}); }
  // One mission from request to its last message, handled; answers its id.
  int32_t run_to_end(const std::string& path, const fs::path& file) {
    const int32_t id = add(path, file);
    EXPECT_TRUE(window_.wait_end(uintptr_t(id)));
    EXPECT_TRUE(wait_idle());
    drain();
    return id;
  }

  TempDir dir_;
  fakepeer::HttpFixture http_;
  platform::FakeUiThread ui_;
  RecorderWindow window_{ui_};
  platform::RefPtr<engine::DownloadService> service_ = engine::DownloadService::create();
};

TEST_F(DownloadTest, LargeFileGoesThroughAMadeFolderWithSizeFirstAndRisingTotals) {
  const std::string content = pattern(1024 * 1024);
  http_.put_file("big", content);
  const fs::path folder = dir_ / "made";
  const fs::path target = folder / "big.bin";
  std::string at_finish;
  bool part_at_finish = true;
  RecorderWindow window(ui_, [&](const Event&) {
    at_finish = read_bytes(target);
    part_at_finish = fs::exists(part_of(target));
  });
  const int32_t id =
      service_->AddDownLoadRequest(make_request(window.handle(), http_.base_url() + "/files/big", target, folder));
  ASSERT_TRUE(window.wait_end(uintptr_t(id)));
  ASSERT_TRUE(wait_idle());
  drain();

  const auto events = window.events_of(uintptr_t(id));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().msg, WM_DownLoadMax);
  EXPECT_EQ(events.front().l, intptr_t(content.size()));
  EXPECT_EQ(window.count(WM_DownLoadMax, uintptr_t(id)), 1u);
  intptr_t last = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].msg, WM_DownLoadPosition) << i;
    EXPECT_GT(events[i].l, last) << i;
    last = events[i].l;
  }
  EXPECT_EQ(last, intptr_t(content.size()));
  EXPECT_EQ(events.back().msg, WM_DownLoadFinish);
  EXPECT_EQ(window.count(WM_DownLoadFinish, uintptr_t(id)), 1u);
  EXPECT_EQ(window.count(WM_DownLoadFail, uintptr_t(id)), 0u);
  EXPECT_TRUE(at_finish == content);
  EXPECT_FALSE(part_at_finish);
  EXPECT_EQ(read_bytes(target), content);
}

TEST_F(DownloadTest, BodyOfTheFinalAnswerWithItsAnnouncedSize) {
  struct Case {
    const char* path;
    intptr_t size;  // the one size message
    std::string body;
  };
  fakepeer::HttpFixture::Options o;
  const Case cases[] = {
      {"/chunked", 0, "first chunk, second chunk, last chunk"},
      {"/redirect", intptr_t(o.ok_body.size()), o.ok_body},
      // Slow (3 s) but never silent for a read time-out (2 s): a transfer may take longer.
      {"/trickle", intptr_t(fakepeer::HttpFixture::trickle_document().size()),
       fakepeer::HttpFixture::trickle_document()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path target = dir_ / (std::string(c.path + 1) + ".txt");
    write_bytes(target, "old");
    const int32_t id = run_to_end(c.path, target);
    EXPECT_EQ(window_.count(WM_DownLoadMax, uintptr_t(id)), 1u);
    const auto events = window_.events_of(uintptr_t(id));
    EXPECT_EQ(events.front().msg, WM_DownLoadMax);
    EXPECT_EQ(events.front().l, c.size);
    EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), 1u);
    EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), 0u);
    EXPECT_TRUE(read_bytes(target) == c.body);
    EXPECT_FALSE(fs::exists(part_of(target)));
  }
}

TEST_F(DownloadTest, FailureKeepsTheOldTarget) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"error status", "/missing"},
      {"silent past the read time-out", "/hold"},
  };
  short_read_timeout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / (std::string(c.name) + ".txt");
    write_bytes(target, "old contents");
    const int32_t id = run_to_end(c.path, target);
    EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), 1u);
    EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), 0u);
    EXPECT_EQ(read_bytes(target), "old contents");
    EXPECT_FALSE(fs::exists(part_of(target)));
  }
  EXPECT_TRUE(http_.wait_not_holding(kWait));
}

TEST_F(DownloadTest, BodiesPastTheSizeCapFailAndKeepTheOldTarget) {
  struct Case {
    const char* name;
    const char* path;
    const char* cap;
    bool kept;  // the body fits: the mission finishes
  };
  const std::string chunked = "first chunk, second chunk, last chunk";
  http_.put_file("cap", pattern(4096));
  const Case cases[] = {
      {"announced, past", "/files/cap", "4095", false},
      {"announced, exactly", "/files/cap", "4096", true},
      // No announced size: counted as it arrives.
      {"chunked, past", "/chunked", "20", false},
      {"chunked, exactly", "/chunked", "37", true},
  };
  ASSERT_EQ(chunked.size(), 37u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::replace_settings(platform::Settings().with("Download", "MaxFileBytes", c.cap));
    const fs::path target = dir_ / (std::string(c.name) + ".bin");
    write_bytes(target, "old");
    const int32_t id = run_to_end(c.path, target);
    EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), c.kept ? 1u : 0u);
    EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), c.kept ? 0u : 1u);
    EXPECT_EQ(read_bytes(target) == "old", !c.kept);
    EXPECT_FALSE(fs::exists(part_of(target)));
  }
}

TEST_F(DownloadTest, OneMissionPerUrlAndRisingIds) {
  const int32_t held = add("/hold?1", dir_ / "held");
  ASSERT_TRUE(http_.wait_holding(kWait));
  EXPECT_EQ(add("/hold?1", dir_ / "held-again"), held);
  EXPECT_EQ(http_.count("/hold"), 1u);

  const int32_t ok = add("/ok", dir_ / "ok");
  const int32_t chunked = add("/chunked", dir_ / "chunked");
  EXPECT_GT(ok, held);
  EXPECT_GT(chunked, ok);
  EXPECT_GE(held, 1);
  ASSERT_TRUE(window_.wait_end(uintptr_t(ok)));
  ASSERT_TRUE(window_.wait_end(uintptr_t(chunked)));
  EXPECT_EQ(read_bytes(dir_ / "ok"), http_.options().ok_body);

  http_.release_hold();
  ASSERT_TRUE(window_.wait_end(uintptr_t(held)));
  EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(held)), 1u);
  EXPECT_EQ(read_bytes(dir_ / "held").size(), http_.options().hold_total);
  EXPECT_FALSE(fs::exists(dir_ / "held-again"));
}

TEST_F(DownloadTest, StopEndsTheMissionWithoutAnotherMessage) {
  const fs::path target = dir_ / "list.txt";
  write_bytes(target, "old");
  const int32_t id = add("/hold", target);
  ASSERT_TRUE(window_.wait_message(WM_DownLoadPosition, uintptr_t(id)));
  ui_.run([&] { service_->StopDownLoad(id); });
  EXPECT_EQ(service_->live_missions(), 0u);
  EXPECT_TRUE(http_.wait_not_holding(kWait));
  service_->StopDownLoad(id);  // no longer known: nothing
  service_->StopDownLoad(12345678);
  drain();
  EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), 0u);
  EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), 0u);
  EXPECT_EQ(read_bytes(target), "old");
  EXPECT_FALSE(fs::exists(part_of(target)));
  // The URL may be asked for again: a new mission.
  const int32_t again = add("/hold", target);
  EXPECT_GT(again, id);
  ASSERT_TRUE(http_.wait_holding(kWait));
  ui_.run([&] { service_->StopDownLoad(again); });
}

TEST_F(DownloadTest, ReleaseEndsEveryMissionBeforeItReturns) {
  std::vector<int32_t> ids;
  for (const char* path : {"/hold?1", "/hold?2", "/hold?3"})
    ids.push_back(add(path, dir_ / (std::string("held") + path[6])));
  for (const int32_t id : ids) ASSERT_TRUE(window_.wait_message(WM_DownLoadPosition, uintptr_t(id)));
  EXPECT_EQ(service_->live_missions(), 3u);
  const size_t threads_holding = thread_count();
  ui_.run([&] { service_.reset(); });  // the last reference
  EXPECT_EQ(thread_count(), threads_holding - 3);  // the three mission threads ended
  EXPECT_TRUE(http_.wait_not_holding(kWait));
  drain();
  for (const int32_t id : ids) {
    EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), 0u);
    EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), 0u);
  }
  EXPECT_TRUE(dir_.names().empty());  // no target, no .part
}

TEST_F(DownloadTest, RefusedRequestsFailAndCanBeMadeAgain) {
  const fs::path busy = dir_ / "busy.txt";
  const int32_t writer = add("/hold?busy", busy);
  ASSERT_TRUE(http_.wait_holding(kWait));
  write_bytes(dir_ / "folder" / "inside", "x");

  struct Case {
    const char* name;
    std::string url;
    fs::path target;
    fs::path local;
  };
  const Case cases[] = {
      {"two folder levels missing", http_.base_url() + "/ok", dir_ / "a" / "b" / "f.txt", dir_ / "a" / "b"},
      {"target a non-empty folder", http_.base_url() + "/ok", dir_ / "folder", dir_.path()},
      {"target being written", http_.base_url() + "/chunked", busy, dir_.path()},
      {"file URL", "file:///etc/hostname", dir_ / "file.txt", dir_.path()},
      {"redirect to a file URL", http_.base_url() + "/redirect-to?url=file:///etc/hostname", dir_ / "redir.txt",
       dir_.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t previous = 0;
    for (int round = 0; round < 2; ++round) {
      const int32_t id = service_->AddDownLoadRequest(make_request(window_.handle(), c.url, c.target, c.local));
      EXPECT_NE(id, writer);
      EXPECT_GT(id, previous);  // not the first request's mission: that one is gone
      previous = id;
      ASSERT_TRUE(window_.wait_end(uintptr_t(id)));
      drain();
      EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), 1u);
      EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), 0u);
      if (c.target != busy) {
        EXPECT_FALSE(fs::exists(part_of(c.target)));
      }
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  EXPECT_EQ(read_bytes(dir_ / "folder" / "inside"), "x");
  EXPECT_FALSE(fs::exists(dir_ / "file.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "redir.txt"));
  EXPECT_EQ(http_.count("/redirect-to"), 2u);
  EXPECT_EQ(http_.count("/chunked"), 0u);
  EXPECT_TRUE(wait_idle(1));  // only the writer
  EXPECT_EQ(window_.events_of(uintptr_t(writer)).front().msg, WM_DownLoadMax);
  EXPECT_TRUE(fs::exists(part_of(busy)));  // the writer's, untouched by the refused requests
  ui_.run([&] { service_->StopDownLoad(writer); });
  EXPECT_FALSE(fs::exists(part_of(busy)));
  EXPECT_FALSE(fs::exists(busy));
}

// The UI thread releases the service while a mission is blocked in its
// finish send to that thread: the release serves the send.
TEST_F(DownloadTest, ReleaseOnTheUiThreadServesAPendingFinish) {
  const fs::path target = dir_ / "ok.txt";
  int32_t id = 0;
  bool pending = false;
  ui_.run([&] {
    id = add("/ok", target);
    // Size, position, then the finish send.
    pending = ui_.dispatcher().wait_pending(3, kWait);
    service_.reset();
  });
  ASSERT_TRUE(pending);
  drain();
  EXPECT_EQ(window_.count(WM_DownLoadFinish, uintptr_t(id)), 1u);
  EXPECT_EQ(window_.count(WM_DownLoadFail, uintptr_t(id)), 0u);
  EXPECT_EQ(read_bytes(target), http_.options().ok_body);
}

TEST_F(DownloadTest, AGoneWindowEndsTheMission) {
  RecorderWindow window(ui_);
  const fs::path target = dir_ / "ok.txt";
  int32_t id = 0;
  bool pending = false;
  ui_.run([&] {
    id = service_->AddDownLoadRequest(make_request(window.handle(), http_.base_url() + "/ok", target, dir_.path()));
    pending = ui_.dispatcher().wait_pending(3, kWait);
    window.close();  // releases the blocked finish send
  });
  ASSERT_TRUE(pending);
  EXPECT_TRUE(wait_idle());
  EXPECT_TRUE(window.events().empty());
  // A window that was gone before the request: the mission runs to its end.
  const int32_t later = service_->AddDownLoadRequest(
      make_request(window.handle(), http_.base_url() + "/chunked", dir_ / "c.txt", dir_.path()));
  EXPECT_GT(later, id);
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(read_bytes(dir_ / "c.txt"), "first chunk, second chunk, last chunk");
}

}  // namespace
}  // namespace download_test
