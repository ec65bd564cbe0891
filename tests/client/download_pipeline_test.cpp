// The download bookkeeping over the real download service and a local HTTP
// server: forty gift pictures at a limit of four (never a fifth running, every
// file whole, no partial file left), and a file past the size cap (the end
// message is the failure, the file that was there stays).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/VersionManager.h"
#include "engine/core/DownloadService.h"
#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture's bytes: distinct per picture, so that a mix-up shows.
std::string picture(int i) { return "BM" + std::string(6000 + 37 * i, static_cast<char>('a' + i % 26)); }

// The hall's side: the download service, the bookkeeping, and a window on a
// thread of its own that takes the end messages as the hall does.
class Pipeline {
 public:
  explicit Pipeline(int limit) {
    slot_.store(platform::RefPtr<engine::IDownLoadService>(service_.get()));
    const platform::WindowHandle handle = hall_.handle();
    missions_ = std::make_unique<client::VersionManager>(client::VersionManager::Options{
        &slot_, [handle](std::function<void()> fn) { return platform::post(handle, std::move(fn)); }, limit, 4000,
        [](std::string_view) {}});
    missions_->SetMsgHandle(handle);
  }
  ~Pipeline() {
    slot_.reset();
    service_.reset();
  }

  client::VersionManager& missions() { return *missions_; }
  // The end messages so far: (message, mission id).
  std::vector<std::pair<uint32_t, uint32_t>> ends() {
    std::lock_guard lock(mutex_);
    return ends_;
  }
  bool wait_ends(size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ends_.size() >= count; });
  }
  // The most missions seen running at once (sampled at every end message
  // and by the caller).
  size_t peak_running() const { return peak_; }
  void sample() { peak_ = std::max(peak_.load(), missions_->running()); }

 private:
  platform::FakeUiThread ui_;
  platform::RefPtr<engine::DownloadService> service_ = engine::DownloadService::create();
  platform::Slot<engine::IDownLoadService> slot_;
  std::unique_ptr<client::VersionManager> missions_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<uint32_t, uint32_t>> ends_;
  std::atomic<size_t> peak_{0};
  platform::MessageTarget hall_{ui_.dispatcher(), [this](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
                                  if (msg != engine::WM_DownLoadFinish && msg != engine::WM_DownLoadFail) return 0;
                                  sample();
                                  missions_->OnMissionEnded(static_cast<uint32_t>(w));
                                  {
                                    std::lock_guard lock(mutex_);
                                    ends_.emplace_back(msg, static_cast<uint32_t>(w));
                                  }
                                  changed_.notify_all();
                                  return 0;
                                }};
};

TEST(DownloadPipeline, FortyPicturesAtALimitOfFour) {
  constexpr int kPictures = 40;
  fakepeer::HttpFixture http;
  for (int i = 0; i < kPictures; ++i) http.put_file(std::to_string(i) + ".bmp", picture(i));
  testing_support::TempDir gifts;
  Pipeline p(4);
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      p.sample();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = std::to_string(i) + ".bmp";
    p.missions().DownServerFile(gifts.path(), gifts / name, http.base_url() + "/files/" + name,
                                client::TResType::rtGift);
    p.sample();
  }
  const bool all = p.wait_ends(kPictures, 60s);
  sampling = false;
  sampler.join();
  ASSERT_TRUE(all) << p.ends().size() << " of " << kPictures << " ended";
  EXPECT_LE(p.peak_running(), 4u);
  EXPECT_GE(p.peak_running(), 2u);  // the limit is used, not one at a time
  for (const auto& [msg, id] : p.ends()) {
    EXPECT_EQ(msg, engine::WM_DownLoadFinish) << id;
    EXPECT_EQ(p.missions().GetResTypeByID(id), client::TResType::rtGift) << id;
  }
  EXPECT_EQ(p.missions().running(), 0u);
  EXPECT_EQ(p.missions().queued(), 0u);
  for (int i = 0; i < kPictures; ++i) EXPECT_EQ(read_file(gifts / (std::to_string(i) + ".bmp")), picture(i)) << i;
  for (const auto& e : fs::directory_iterator(gifts.path())) {
    EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(gifts.path()), fs::directory_iterator())),
            kPictures);
}

TEST(DownloadPipeline, AFilePastTheSizeCapFailsAndTheOldOneStays) {
  const platform::Settings saved = *platform::settings();
  platform::replace_settings(platform::Settings(saved).with("Download", "MaxFileBytes", "1000"));
  fakepeer::HttpFixture http;
  http.put_file("big.bmp", std::string(5000, 'x'));
  http.put_file("small.bmp", std::string(500, 'y'));
  testing_support::TempDir gifts;
  std::ofstream(gifts / "big.bmp", std::ios::binary) << "the old picture";
  {
    Pipeline p(4);
    p.missions().DownServerFile(gifts.path(), gifts / "big.bmp", http.base_url() + "/files/big.bmp",
                                client::TResType::rtGift);
    p.missions().DownServerFile(gifts.path(), gifts / "small.bmp", http.base_url() + "/files/small.bmp",
                                client::TResType::rtGift);
    ASSERT_TRUE(p.wait_ends(2, 30s));
    std::vector<uint32_t> messages;
    for (const auto& [msg, id] : p.ends()) messages.push_back(msg);
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<uint32_t>{engine::WM_DownLoadFinish, engine::WM_DownLoadFail}));
  }
  platform::replace_settings(saved);
  EXPECT_EQ(read_file(gifts / "big.bmp"), "the old picture");
  EXPECT_EQ(read_file(gifts / "small.bmp"), std::string(500, 'y'));
  for (const auto& e : fs::directory_iterator(gifts.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

}  // namespace
