// libCamtapx.so through the platform loader, as the client binds it: device
// lists per setting, names, the video stream (keys, decodable pictures with
// their stamps), the preview, the audio frames and their levels, and starts
// and stops that leave no thread or callback behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media/spectrum/SpectrumAnalyzer.h"
#include "media/wavegate/AacDecoder.h"
#include "outside/camtap/TestCard.h"
#include "outside/camtap/VideoSource.h"
#include "outside/camtap/include/Camtap.h"
#include "outside/codec/H264Decoder.h"
#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/Settings.h"

namespace {

using namespace std::chrono_literals;

struct Api {
  std::shared_ptr<platform::Library> lib;
  decltype(&CreateWavegate) create = nullptr;
  decltype(&DestroyWavegate) destroy = nullptr;
  decltype(&GetCapDevCount) count = nullptr;
  decltype(&GetCapDevName) name = nullptr;
  decltype(&SetVideoCapDevProperty) video = nullptr;
  decltype(&SetAudioCapDevProperty) audio = nullptr;
  decltype(&SetRTMPURL) url = nullptr;
  decltype(&Start) start = nullptr;
  decltype(&Stop) stop = nullptr;
  decltype(&StartAudio) start_audio = nullptr;
  decltype(&StopAudio) stop_audio = nullptr;
  decltype(&StartVideo) start_video = nullptr;
  decltype(&StopVideo) stop_video = nullptr;

  Api() {
    lib = platform::Library::open(platform::executable_folder(), "libCamtapx.so");
    if (!lib) return;
#define BIND(field, name) field = lib->function<std::remove_pointer_t<decltype(field)>>(#name)
    BIND(create, CreateWavegate);
    BIND(destroy, DestroyWavegate);
    BIND(count, GetCapDevCount);
    BIND(name, GetCapDevName);
    BIND(video, SetVideoCapDevProperty);
    BIND(audio, SetAudioCapDevProperty);
    BIND(url, SetRTMPURL);
    BIND(start, Start);
    BIND(stop, Stop);
    BIND(start_audio, StartAudio);
    BIND(stop_audio, StopAudio);
    BIND(start_video, StartVideo);
    BIND(stop_video, StopVideo);
#undef BIND
  }
  bool complete() const {
    return create && destroy && count && name && video && audio && url && start && stop && start_audio &&
           stop_audio && start_video && stop_video;
  }
};

// What the callbacks saw; the test thread waits on it.
struct Seen {
  struct Video {
    std::vector<uint8_t> data;
    int64_t ts;
    bool key;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Video> video;
  std::vector<std::vector<uint8_t>> audio;
  std::vector<std::array<int32_t, 11>> levels;
  std::vector<uint8_t> last_rgb;
  size_t rgb = 0;
  std::atomic<int> inside{0};     // callbacks running now
  std::atomic<uint64_t> calls{0};  // every callback

  static void on_video(const uint8_t* d, uint32_t n, int64_t ts, uint8_t key, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++s->inside;
    {
      std::lock_guard lock(s->mutex);
      s->video.push_back(Video{{d, d + n}, ts, key != 0});
    }
    ++s->calls;
    s->changed.notify_all();
    --s->inside;
  }
  static void on_audio(const uint8_t* d, uint32_t n, int64_t, const int32_t* levels, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++s->inside;
    {
      std::lock_guard lock(s->mutex);
      s->audio.emplace_back(d, d + n);
      std::array<int32_t, 11> l{};
      std::copy_n(levels, 11, l.begin());
      s->levels.push_back(l);
    }
    ++s->calls;
    s->changed.notify_all();
    --s->inside;
  }
  static void on_rgb(const uint8_t* d, uint32_t n, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++s->inside;
    {
      std::lock_guard lock(s->mutex);
      s->last_rgb.assign(d, d + n);
      ++s->rgb;
    }
    ++s->calls;
    s->changed.notify_all();
    --s->inside;
  }
  template <class Pred>
  bool wait(Pred pred, std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return pred(*this); });
  }
};

void use(std::string_view camera, std::string_view clock = "free", std::string_view audio = "tone") {
  platform::replace_settings(platform::Settings()
                                 .with("Camera", "Input", camera)
                                 .with("Camera", "Clock", clock)
                                 .with("Audio", "Input", audio));
}

int threads_now() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

bool any_capture_node() {
  std::vector<std::string> nodes;
  for (int i = 0; i < 64; ++i) nodes.push_back("/dev/video" + std::to_string(i));
  return !camtap::v4l2_devices(nodes).empty();
}

class Camtap : public ::testing::Test {
 protected:
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  Api api;
};

TEST_F(Camtap, DevicesFollowTheSettings) {
  ASSERT_TRUE(api.complete());
  Seen seen;
  const struct {
    const char* camera;
    const char* audio;
    int32_t videos, audios;
  } cases[] = {{"none", "tone", 0, 2}, {"pattern", "tone", 1, 2}, {"v4l2", "tone", 0, 2}};
  for (const auto& c : cases) {
    if (std::string(c.camera) == "v4l2" && any_capture_node()) continue;  // a machine with a camera
    use(c.camera, "free", c.audio);
    void* h = api.create(&Seen::on_video, &Seen::on_audio, &Seen::on_rgb, &seen);
    ASSERT_NE(h, nullptr);
    int32_t n = -1;
    ASSERT_EQ(api.count(h, &n, CAMTAP_VIDEO), 1);
    EXPECT_EQ(n, c.videos) << c.camera;
    ASSERT_EQ(api.count(h, &n, CAMTAP_AUDIO), 1);
    EXPECT_EQ(n, c.audios) << c.camera;
    std::u16string name(130, u'x');
    ASSERT_EQ(api.name(h, c.videos, name.data(), CAMTAP_VIDEO), 1);  // index == count
    EXPECT_EQ(name[0], 0);
    if (c.videos == 1) {
      api.name(h, 0, name.data(), CAMTAP_VIDEO);
      EXPECT_EQ(std::u16string(name.c_str()), u"Test pattern");
    }
    api.name(h, 0, name.data(), CAMTAP_AUDIO);
    EXPECT_EQ(std::u16string(name.c_str()), u"Test tone");
    api.name(h, 1, name.data(), CAMTAP_AUDIO);
    EXPECT_EQ(std::u16string(name.c_str()), u"Test mix");
    EXPECT_EQ(api.count(h, &n, 7), 0);
    EXPECT_EQ(api.count(h, nullptr, CAMTAP_VIDEO), 0);
    api.destroy(h);
  }
  EXPECT_EQ(seen.calls, 0u);
}

TEST_F(Camtap, V4l2ListsCaptureNodesOnly) {
  // Nothing here answers a capability query: no device.
  EXPECT_TRUE(camtap::v4l2_devices({"/dev/null", "/nonexistent/video0", "/proc/self/status"}).empty());
}

TEST_F(Camtap, PropertiesRefuseWhatCannotBeCaptured) {
  ASSERT_TRUE(api.complete());
  use("pattern");
  void* h = api.create(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  const struct {
    int32_t w, h, fps;
    const char16_t* device;
    int32_t want;
  } video[] = {{320, 240, 10, u"Test pattern", 1}, {640, 480, 30, u"Test pattern", 1}, {320, 240, 10, nullptr, 0},
               {320, 240, 10, u"Other", 0},         {319, 240, 10, u"Test pattern", 0}, {320, 240, 0, u"Test pattern", 0},
               {800, 600, 10, u"Test pattern", 0},  {320, 240, 31, u"Test pattern", 0}};
  for (const auto& c : video) EXPECT_EQ(api.video(h, c.w, c.h, c.fps, c.device), c.want) << c.w << " " << c.fps;
  const struct {
    int32_t ch, rate, bits;
    const char16_t* device;
    int32_t want;
  } audio[] = {{2, 22050, 16, u"0", 1},        {2, 22050, 16, u"1", 1}, {2, 22050, 16, u"2", 0},
               {2, 22050, 16, u"Test mix", 1}, {2, 22050, 16, nullptr, 0}, {1, 22050, 16, u"0", 0},
               {2, 44100, 16, u"0", 0},        {2, 22050, 8, u"0", 0},    {2, 22050, 16, u"-1", 0}};
  for (const auto& c : audio) EXPECT_EQ(api.audio(h, c.ch, c.rate, c.bits, c.device), c.want) << c.ch << c.rate;
  // Nothing is published: an address is kept but refused.
  EXPECT_EQ(api.url(h, "rtmp://example.invalid/live/key"), 0);
  EXPECT_EQ(api.url(h, ""), 1);
  EXPECT_EQ(api.url(h, nullptr), 1);
  // The last calls left no device: nothing starts.
  EXPECT_EQ(api.start(h), 0);
  api.destroy(h);
  // Null handles.
  EXPECT_EQ(api.start(nullptr), 0);
  EXPECT_EQ(api.video(nullptr, 320, 240, 10, u"Test pattern"), 0);
  api.stop(nullptr);
  api.destroy(nullptr);
}

TEST_F(Camtap, VideoKeysPicturesStampsAndPreview) {
  ASSERT_TRUE(api.complete());
  use("pattern", "free");
  Seen seen;
  void* h = api.create(&Seen::on_video, &Seen::on_audio, &Seen::on_rgb, &seen);
  ASSERT_EQ(api.video(h, 320, 240, 10, u"Test pattern"), 1);
  ASSERT_EQ(api.start(h), 1);
  ASSERT_TRUE(seen.wait([](Seen& s) { return s.video.size() >= 45 && s.rgb >= 45; }));
  api.stop_video(h);
  const size_t first_run = seen.video.size();
  api.start_video(h);
  ASSERT_TRUE(seen.wait([&](Seen& s) { return s.video.size() >= first_run + 3; }));
  api.stop(h);
  const uint64_t calls = seen.calls;

  auto decoder = codec::H264Decoder::create(921600);
  std::vector<uint8_t> picture(230400);
  int64_t last_ts = -1;
  for (size_t i = 0; i < seen.video.size(); ++i) {
    const auto& f = seen.video[i];
    const size_t n = i < first_run ? i : i - first_run;  // numbered from each start
    EXPECT_EQ(f.key, n % 20 == 0) << i;
    if (i != first_run) {
      EXPECT_GE(f.ts, last_ts) << i;
    }
    last_ts = f.ts;
    // Each access unit gives its picture at once, with its own stamp.
    int32_t key = -1;
    ASSERT_EQ(decoder->decode(f.data.data(), static_cast<int32_t>(f.data.size()), picture.data(), key), 230400) << i;
    const auto stamp = camtap::read_card_stamp(picture.data());
    ASSERT_TRUE(stamp) << i;
    EXPECT_EQ(stamp->frame, n) << i;
    EXPECT_EQ(stamp->ms, n * 100) << i;
  }
  ASSERT_EQ(seen.last_rgb.size(), 230400u);
  EXPECT_TRUE(camtap::has_corner_mark(seen.last_rgb.data()));
  EXPECT_TRUE(camtap::read_card_stamp(seen.last_rgb.data()));
  EXPECT_TRUE(seen.audio.empty());  // no audio device was set
  api.destroy(h);
  EXPECT_EQ(seen.calls, calls);
}

TEST_F(Camtap, VgaIsEncodedAtVgaAndPreviewedAt320) {
  ASSERT_TRUE(api.complete());
  use("pattern", "free");
  Seen seen;
  void* h = api.create(&Seen::on_video, nullptr, &Seen::on_rgb, &seen);
  ASSERT_EQ(api.video(h, 640, 480, 30, u"Test pattern"), 1);
  ASSERT_EQ(api.start(h), 1);
  ASSERT_TRUE(seen.wait([](Seen& s) { return s.video.size() >= 2 && s.rgb >= 2; }));
  api.destroy(h);
  EXPECT_TRUE(camtap::has_corner_mark(seen.last_rgb.data()));
  EXPECT_TRUE(camtap::read_card_stamp(seen.last_rgb.data()));
  // The decoder scales to 320 x 240 too: the stamp survives both ways.
  auto decoder = codec::H264Decoder::create(921600);
  std::vector<uint8_t> picture(230400);
  int32_t key = 0;
  ASSERT_EQ(decoder->decode(seen.video[0].data.data(), static_cast<int32_t>(seen.video[0].data.size()),
                            picture.data(), key), 230400);
  const auto stamp = camtap::read_card_stamp(picture.data());
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->frame, 0);
}

// Decodes the frames and averages their levels as the audio library would
// see them.
std::array<double, 23> decoded_levels(const std::vector<std::vector<uint8_t>>& frames) {
  media::AacDecoder decoder;
  media::SpectrumAnalyzer analyser;
  std::array<double, 23> sum{};
  std::vector<uint8_t> pcm(16384);
  for (const auto& f : frames) {
    const size_t n = decoder.decode(f.data(), f.size(), pcm.data(), pcm.size());
    // FAAD2 doubles a 22,050 Hz stream's rate (as the player plays it).
    const uint32_t rate = n == 8192 ? 44100 : 22050;
    const media::WaveFormat format{1, 2, rate, rate * 4, 4, 16};
    std::array<int32_t, 30> block{};
    analyser.analyse(pcm.data(), n, format, block.data());
    for (size_t i = 0; i < 23; ++i) sum[i] += block[i];
  }
  return sum;
}

size_t loudest(const auto& levels, size_t except = 99) {
  size_t best = except == 0 ? 1 : 0;
  for (size_t i = 0; i < levels.size(); ++i)
    if (i != except && levels[i] > levels[best]) best = i;
  return best;
}

TEST_F(Camtap, AudioFramesAreSmallDecodeAndCarryTheirLevels) {
  ASSERT_TRUE(api.complete());
  use("none");
  const struct {
    const char16_t* device;
    size_t first, second;  // the loudest level slots
  } cases[] = {{u"0", 8, 8}, {u"1", 8, 2}};
  for (const auto& c : cases) {
    Seen seen;
    void* h = api.create(&Seen::on_video, &Seen::on_audio, &Seen::on_rgb, &seen);
    ASSERT_EQ(api.audio(h, 2, 22050, 16, c.device), 1);
    ASSERT_EQ(api.start(h), 1);
    // 3 s of sound in real time.
    ASSERT_TRUE(seen.wait([](Seen& s) { return s.audio.size() >= 64; }));
    api.destroy(h);
    std::array<double, 11> levels{};
    for (size_t i = 2; i < seen.levels.size(); ++i)
      for (size_t s = 0; s < 11; ++s) levels[s] += seen.levels[i][s];
    EXPECT_EQ(loudest(levels), c.first);
    if (c.second != c.first) {
      EXPECT_EQ(loudest(levels, c.first), c.second);
    }
    for (const auto& f : seen.audio) {
      EXPECT_GT(f.size(), 0u);
      EXPECT_LE(f.size(), 885u);
    }
    const auto decoded = decoded_levels(seen.audio);
    EXPECT_EQ(loudest(decoded), 8u);
    if (c.second != c.first) {
      EXPECT_EQ(loudest(decoded, 8), c.second);
    }
    EXPECT_TRUE(seen.video.empty());
  }
}

TEST_F(Camtap, StartStopRoundsLeaveOneThreadPerMediumAndNoCallback) {
  ASSERT_TRUE(api.complete());
  use("pattern", "free");
  Seen seen;
  void* h = api.create(&Seen::on_video, &Seen::on_audio, &Seen::on_rgb, &seen);
  ASSERT_EQ(api.video(h, 320, 240, 10, u"Test pattern"), 1);
  ASSERT_EQ(api.audio(h, 2, 22050, 16, u"0"), 1);
  const int before = threads_now();
  uint64_t stopped_at = 0;
  for (int round = 0; round < 200; ++round) {
    // Nothing came between the last stop and now.
    EXPECT_EQ(seen.calls, stopped_at) << round;
    ASSERT_EQ(api.start(h), 1);
    // Video, audio and the tone's own thread: never more.
    EXPECT_LE(threads_now(), before + 3) << round;
    if (round % 3 == 0) {
      api.stop_video(h);
      api.start_video(h);
    }
    api.stop(h);
    ASSERT_EQ(seen.inside, 0) << round;
    stopped_at = seen.calls;
    EXPECT_EQ(threads_now(), before) << round;
  }
  // Destroyed while running: joined, nothing after.
  ASSERT_EQ(api.start(h), 1);
  ASSERT_TRUE(seen.wait([](Seen& s) { return s.video.size() >= 5; }));
  api.destroy(h);
  const uint64_t calls = seen.calls;
  EXPECT_EQ(seen.inside, 0);
  EXPECT_EQ(threads_now(), before);
  // Still nothing after a look at every thread of the process.
  EXPECT_EQ(seen.calls, calls);
}

}  // namespace
