/*
 * Runs AudioCapture on test tones instead of real input devices and checks what its frame callback
 * receives. ToneRig supplies the options: its open function makes a LatestBufferStore, which the
 * tone source fills and the capture's encoder thread empties, and keeps a reference so tests can
 * count buffers. Each encoded packet reaches Frames::callback with its spectrum block, and the
 * tests wait on Frames until enough have come. Frames travels as an integer, so it and the rig
 * must outlive the capture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "media/wavegate/AudioCapture.h"
#include "media/wavegate/AudioPlayer.h"
#include "tests/media/FakeSinks.h"

namespace {

using media::AudioCapture;
using media::LatestBufferStore;
using namespace std::chrono_literals;

// What the frame callback saw, from the encoder thread.
struct Frames {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<std::array<int32_t, 30>> blocks;
  // Number of threads inside the callback right now; most_inside keeps the highest value it ever
  // had, which shows whether two encoder threads overlapped.
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  // Set by a test once the capture is gone. A callback that still arrives is then counted in
  // after_close.
  std::atomic<bool> closed{false};
  std::atomic<int> after_close{0};

  static void callback(const uint8_t* frame, int32_t length, uint32_t, int32_t zero, intptr_t user,
                       int32_t* block) {
    auto* self = reinterpret_cast<Frames*>(user);
    const int now = ++self->inside;
    int most = self->most_inside.load();
    // Raises the maximum without a lock. With now 2 and most 1 it stores 2; if another thread
    // stored 3 first, the exchange fails, reloads most as 3, and the loop ends.
    while (now > most && !self->most_inside.compare_exchange_weak(most, now)) {
    }
    if (self->closed) ++self->after_close;
    EXPECT_EQ(zero, 0);
    {
      std::lock_guard lock(self->mutex);
      self->packets.emplace_back(frame, frame + length);
      std::array<int32_t, 30> copy{};
      // Copied during the call because the capture clears the block afterwards.
      std::copy_n(block, 30, copy.begin());
      self->blocks.push_back(copy);
    }
    --self->inside;
    self->changed.notify_all();
  }

  size_t count() {
    std::lock_guard lock(mutex);
    return packets.size();
  }
  // Waits (generously) until at least n frames have arrived.
  bool wait_for(size_t n) {
    std::unique_lock lock(mutex);
    // The predicate covers frames that came before the wait as well as spurious wakeups. After 60
    // seconds the result is false, so a silent capture fails the test instead of hanging it.
    return changed.wait_for(lock, 60s, [&] { return packets.size() >= n; });
  }
};

// Capture over test tones: one input device, free-running sources whose
// stores the test can watch.
struct ToneRig {
  std::mutex mutex;
  std::vector<std::shared_ptr<LatestBufferStore>> stores;
  // Shared with each source, so a source can still count itself out if it outlives the rig.
  std::shared_ptr<std::atomic<int>> live = std::make_shared<std::atomic<int>>(0);
  bool openable = true;

  // The open function captures this, so the rig has to stay alive and in place for as long as the
  // capture may open a source.
  AudioCapture::Options options(std::chrono::milliseconds poll = 1ms) {
    AudioCapture::Options o;
    o.inputs = [] { return media::DeviceMap{{media::kToneDisplayName, media::kToneDeviceName}}; };
    o.open = [this](const std::u16string& name,
                    std::shared_ptr<LatestBufferStore>& store) -> std::unique_ptr<media::CaptureSource> {
      EXPECT_EQ(name, media::kToneDisplayName);
      if (!openable) return nullptr;
      store = std::make_shared<LatestBufferStore>(media::CaptureFormat{});
      {
        std::lock_guard lock(mutex);
        stores.push_back(store);
      }
      // Wraps the tone source only to count living sources: up in the constructor, down in the
      // destructor. The format is copied from the tone into the base class, because the wrapper is
      // what the capture sees.
      struct Counted final : media::CaptureSource {
        Counted(std::shared_ptr<LatestBufferStore> s, std::shared_ptr<std::atomic<int>> n)
            : tone(std::move(s), 1ms), live(std::move(n)) {
          ++*live;
          format_ = tone.format();
        }
        ~Counted() override { --*live; }
        void start() override { tone.start(); }
        void stop() override { tone.stop(); }
        media::ToneSource tone;
        std::shared_ptr<std::atomic<int>> live;
      };
      return std::make_unique<Counted>(store, live);
    };
    o.start_delay = 0ms;
    o.poll = poll;
    return o;
  }

  // Valid only after a source has been opened, since back() on an empty vector is undefined.
  std::shared_ptr<LatestBufferStore> last_store() {
    std::lock_guard lock(mutex);
    return stores.back();
  }
};

// Waits until the store has received `more` buffers beyond `from`.
uint64_t wait_buffers(LatestBufferStore& store, uint64_t from, uint64_t more) {
  // Gives up after 60 seconds and returns the count it has, so a caller never hangs. The result
  // may be higher than from + more, as the source keeps running.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (store.received() < from + more && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return store.received();
}

TEST(AudioCapture, ToneFramesDecodeWithTheirBandLeading) {
  for (auto poll : {0ms, 1ms}) {
    ToneRig rig;
    Frames frames;
    auto capture = std::make_unique<AudioCapture>(rig.options(poll));
    ASSERT_TRUE(capture->init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames)));
    capture->set_spectrum(true);
    ASSERT_TRUE(capture->start());
    ASSERT_TRUE(frames.wait_for(24));
    // With the spectrum off, blocks hold zeros again: each was cleared after
    // its call (the first one after the switch may already hold levels).
    capture->set_spectrum(false);
    const size_t switched = frames.count();
    ASSERT_TRUE(frames.wait_for(switched + 6));
    // The capture is destroyed before the blocks are read, because from here on they are used
    // without the mutex.
    capture.reset();
    for (size_t i = switched + 2; i < frames.blocks.size(); ++i)
      for (int s = 0; s < 30; ++s) ASSERT_EQ(frames.blocks[i][s], 0) << "frame " << i << " slot " << s;
    // Drops the blocks recorded after the switch, so the middle one picked below has levels. The
    // packets are all kept and played.
    frames.blocks.resize(switched);

    media_test::ManualSinks sinks;
    media::AudioPlayer player(sinks.factory());
    std::vector<std::array<int32_t, 30>> played_blocks;
    player.init(22050, 2, 16,
                [](intptr_t user, int32_t* block) {
                  std::array<int32_t, 30> copy{};
                  std::copy_n(block, 30, copy.begin());
                  reinterpret_cast<std::vector<std::array<int32_t, 30>>*>(user)->push_back(copy);
                },
                reinterpret_cast<intptr_t>(&played_blocks));
    player.set_spectrum(true);
    for (const auto& p : frames.packets) {
      EXPECT_LE(p.size(), 768u * 2);
      player.play(p.data(), static_cast<int32_t>(p.size()));
      // A ManualSink finishes nothing by itself, so each packet's blocks are finished at once to
      // free the ring for the next.
      sinks.last->finish_all();
    }
    ASSERT_GT(played_blocks.size(), 10u);
    // One spectrum call for each 8192 bytes played: 11 blocks would mean 90112 bytes.
    EXPECT_EQ(sinks.last->played.size(), played_blocks.size() * 8192);
    // Finds the strongest of the first 23 slots; the other seven are left out. A block from the
    // middle of the run is used, away from the start and the end.
    const auto lead = [](const std::array<int32_t, 30>& b) { return std::max_element(b.begin(), b.begin() + 23) - b.begin(); };
    EXPECT_EQ(lead(frames.blocks[frames.blocks.size() / 2]), 12) << "capture block";
    EXPECT_EQ(lead(played_blocks[played_blocks.size() / 2]), 12) << "player block";
  }
}

TEST(AudioCapture, IndexAndVolumeBeforeInit) {
  ToneRig rig;
  AudioCapture capture(rig.options());
  EXPECT_EQ(capture.volume(), 0);
  // Without a thread the setting is lost, not kept for later: after init the volume is 100, not
  // 30.
  capture.set_volume(30);
  EXPECT_EQ(capture.volume(), 0);
  EXPECT_FALSE(capture.init(1, nullptr, 0));  // index == count
  EXPECT_FALSE(capture.init(-1, nullptr, 0));
  EXPECT_EQ(capture.volume(), 0);
  EXPECT_TRUE(capture.init(0, nullptr, 0));
  EXPECT_EQ(capture.volume(), 100);
  capture.set_volume(30);
  EXPECT_EQ(capture.volume(), 30);
  EXPECT_TRUE(capture.start());
  EXPECT_TRUE(capture.stop());
}

TEST(AudioCapture, VolumeGatePausesAndResumesWithoutBurst) {
  ToneRig rig;
  Frames frames;
  AudioCapture capture(rig.options());
  capture.init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames));
  capture.start();
  ASSERT_TRUE(frames.wait_for(5));
  auto store = rig.last_store();

  capture.set_volume(0);
  uint64_t seen = wait_buffers(*store, store->received(), 10);  // a pass under way ends
  const size_t paused_at = frames.count();
  // A hundred more buffers arrive while the frame count stands still, so the gate stops the
  // callbacks and not the source.
  seen = wait_buffers(*store, seen, 100);
  EXPECT_EQ(frames.count(), paused_at) << "callbacks while the gate is shut";

  capture.set_volume(1);
  const uint64_t resumed_at = store->received();
  ASSERT_TRUE(frames.wait_for(paused_at + 5));
  const uint64_t buffers_since = store->received() - resumed_at;
  // Only the newest buffer is ever taken: never more frames than buffers.
  EXPECT_LE(frames.count() - paused_at, buffers_since + 1);
  capture.stop();
}

TEST(AudioCapture, StopStartRoundsLeaveOneEncoderThread) {
  ToneRig rig;
  Frames frames;
  AudioCapture capture(rig.options(0ms));
  capture.init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames));
  for (int i = 0; i < 200; ++i) {
    // The first round stops a capture that was never started, which has to be harmless too.
    capture.stop();
    capture.start();
    capture.start();  // while running: starts nothing
  }
  const size_t before = frames.count();
  ASSERT_TRUE(frames.wait_for(before + 10));
  capture.stop();
  // The wait above guarantees at least one callback, so the value is at least 1. An encoder thread
  // left over from an earlier round could push it to 2.
  EXPECT_EQ(frames.most_inside.load(), 1) << "two threads called back at once";
}

TEST(AudioCapture, DestroyWhileRunning) {
  ToneRig rig;
  Frames frames;
  auto capture = std::make_unique<AudioCapture>(rig.options(0ms));
  capture->init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames));
  capture->set_spectrum(true);
  capture->start();
  ASSERT_TRUE(frames.wait_for(3));
  capture.reset();
  // Set only after reset() has returned, so callbacks during the destruction are allowed and only
  // later ones count.
  frames.closed = true;
  EXPECT_EQ(*rig.live, 0);
  EXPECT_EQ(frames.after_close.load(), 0);
}

TEST(AudioCapture, UnopenableSourceKeepsTheStoppedThread) {
  ToneRig rig;
  Frames frames;
  AudioCapture capture(rig.options());
  rig.openable = false;
  // init reports success although open returned no source; only the volume of 0 shows that nothing
  // was made.
  EXPECT_TRUE(capture.init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames)));
  EXPECT_EQ(capture.volume(), 0);  // no thread was made

  rig.openable = true;
  ASSERT_TRUE(capture.init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames)));
  capture.set_volume(50);
  capture.start();
  ASSERT_TRUE(frames.wait_for(2));

  rig.openable = false;
  EXPECT_TRUE(capture.init(0, &Frames::callback, reinterpret_cast<intptr_t>(&frames)));
  EXPECT_EQ(capture.volume(), 50);  // the earlier thread answers
  EXPECT_EQ(*rig.live, 0);          // nothing feeds it: no frames
  // The rig's own reference keeps this store readable after its source is gone. Its count must not
  // move, even though start() succeeds.
  const uint64_t fed = rig.last_store()->received();
  EXPECT_TRUE(capture.start());
  EXPECT_EQ(rig.last_store()->received(), fed);
}

TEST(LatestBufferStore, ChunksOfWholeFrames) {
  LatestBufferStore store(media::CaptureFormat{});
  ASSERT_EQ(store.chunk_bytes(), 4096u);
  std::vector<uint8_t> out;
  EXPECT_FALSE(store.take(out));

  // 8292 bytes make three chunks of 4096, 4096 and 100 bytes, filled with 1, 2 and 3. Only the
  // newest can be taken: 100 bytes of 3, then 3996 zeros.
  std::vector<uint8_t> longer(4096 * 2 + 100);
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i / 4096 + 1);
  store.put(longer.data(), longer.size());
  EXPECT_EQ(store.received(), 3u);
  ASSERT_TRUE(store.take(out));
  ASSERT_EQ(out.size(), 4096u);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 100, [](uint8_t b) { return b == 3; }));
  EXPECT_TRUE(std::all_of(out.begin() + 100, out.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(store.take(out));  // taken once

  const std::vector<uint8_t> shorter(10, 9);
  store.put(shorter.data(), shorter.size());
  ASSERT_TRUE(store.take(out));
  EXPECT_EQ(out[9], 9);
  // The rest of a short chunk is zeroed, so nothing of the earlier contents shows through.
  EXPECT_EQ(out[10], 0);
}

}  // namespace
