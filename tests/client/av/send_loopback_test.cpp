// SendLoopback: the user's own mic end to end on this machine. The capture
// library (test card and tones, in real time) -> the send engine -> a media
// centre -> its relay -> a receiving panel (decoder and audio libraries):
// pictures arrive with rising stamps and look like the card they were
// (PSNR reported), the audio frames' numbers have no gap, the sound written
// to a WAV file peaks at 440 Hz and its 440 Hz level leads, the second test
// input (440 + 100 Hz) raises the 100 Hz level, the video switch stops the
// pictures while the sound goes on, a recording made meanwhile reads back
// as H.264 320 x 240 and AAC 22,050 Hz stereo, and after Close nothing more
// arrives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <array>
#include <cstring>
#include <mutex>
#include <set>

#include "client/av/ui/AVPanel.h"
#include "outside/camtap/TestCard.h"
#include "platform/Text.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/outside/boxwriter/ReadBack.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Relay.h"
#include "tests/peer/UdpPort.h"
#include "tests/support/EventLoopWait.h"

namespace {

void ensure_app() {
  static int argc = 1;
  static char name[] = "av_loopback_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

std::vector<uint8_t> bottom_up_of(const QImage& shown) {
  const QImage img = shown.scaled(320, 240).convertToFormat(QImage::Format_BGR888);
  std::vector<uint8_t> out(320 * 240 * 3);
  for (int y = 0; y < 240; ++y) std::memcpy(out.data() + static_cast<size_t>(239 - y) * 960, img.constScanLine(y), 960);
  return out;
}

TEST(SendLoopback, TheOwnMicComesBackThroughTheCentreAndRelay) {
  ensure_app();
  testing_support::TempDir dir;
  const auto wav = dir / "heard.wav";
  av_test::ScopedSettings settings({{"Audio/Output", "file:" + wav.string()},
                                    {"Media/RegistrationToken", "0"},
                                    {"Camera/Input", "pattern"},
                                    {"Camera/Clock", "realtime"},
                                    {"Timing/MediaCacheDelayMs", "300"},
                                    {"Timing/CaptureSwitchPauseMs", "0"},
                                    {"Timing/CaptureDeviceSwitchPauseMs", "0"}});
  fakepeer::Relay relay;
  fakepeer::MediaCentre centre(&relay);
  const uint16_t port = centre.address().port;
  // A tap at the relay: the audio frames' numbers as they come.
  std::mutex tapped_mutex;
  std::set<uint32_t> audio_indexes;
  fakepeer::UdpPort tap([&](const fakepeer::Endpoint&, std::span<const uint8_t> d) {
    const auto c = fakepeer::read_channel_packet(d);
    if (!c || c->channel != fakepeer::kAudioChannel || c->payload.size() < 16) return;
    std::lock_guard lock(tapped_mutex);
    audio_indexes.insert(fakepeer::BodyView(c->payload).u32(4));
  });
  tap.send_to(relay.address(), fakepeer::channel_mask(2));

  av::AVPanel sender;
  sender.resize(320, 240);
  sender.show();
  sender.Open(u"127.0.0.1", port, 0, 1);
  ASSERT_NE(sender.logic().send_engine(), nullptr);
  ASSERT_TRUE(sender.logic().send_engine()->capture().Connected()) << "the capture did not start";

  av::AVPanel receiver;
  receiver.resize(320, 240);
  receiver.show();
  receiver.SetVideoMode(1);
  receiver.Open(u"127.0.0.1", port, 0, 0);
  receiver.EnableAudio(true);
  ASSERT_TRUE(sender.SaveAVFileBegin(platform::from_utf8((dir / "own.mp4").string())));

  // 8 s: pictures with rising stamps, each compared with its card.
  std::set<uint32_t> stamps;
  uint32_t last = 0;
  bool rising = true;
  double worst = 99, sum = 0;
  int compared = 0;
  std::vector<uint8_t> card;
  // The receiver's levels, summed over every look.
  using Sums = std::array<int64_t, av::VideoDisplayModel::kLevels>;
  const auto add_levels = [&](Sums& sums) {
    const auto levels = receiver.logic().display().Levels();
    for (size_t i = 0; i < levels.size(); ++i) sums[i] += levels[i];
  };
  Sums tone_levels{};
  int tone_looks = 0;
  QElapsedTimer t;
  t.start();
  testsupport::WaitServingEvents(
      [&] {
        add_levels(tone_levels);
        ++tone_looks;
        const auto picture = bottom_up_of(receiver.grab().toImage());
        if (const auto s = camtap::read_card_stamp(picture.data())) {
          if (stamps.insert(s->ms).second) {
            rising = rising && (stamps.size() == 1 || s->ms > last);
            last = s->ms;
            camtap::draw_card(320, 240, s->frame, s->ms, card);
            const double psnr = camtap::psnr_bottom_up(picture.data(), card.data());
            worst = std::min(worst, psnr);
            sum += psnr;
            ++compared;
          }
        }
        return t.elapsed() >= 8000;
      },
      12000);
  EXPECT_GE(stamps.size(), 30u);
  EXPECT_TRUE(rising);
  ASSERT_GT(compared, 0);
  EXPECT_GE(sum / compared, 25.0) << "mean PSNR";
  std::cout << "SendLoopback: " << stamps.size() << " pictures, PSNR mean " << sum / compared << " dB, worst "
            << worst << " dB\n";
  // The 440 Hz level leads.
  EXPECT_EQ(std::max_element(tone_levels.begin(), tone_levels.end()) - tone_levels.begin(), 8)
      << testing::PrintToString(tone_levels);

  // The second input (440 + 100 Hz): the 100 Hz level rises.
  sender.SetAudioDrvIndex(1);
  Sums mix_levels{};
  int looks = 0;
  testsupport::WaitServingEvents([&] { return false; }, 1000);  // the new source reaches the receiver
  testsupport::WaitServingEvents(
      [&] {
        add_levels(mix_levels);
        ++looks;
        return false;
      },
      2000);
  ASSERT_GT(looks, 0);
  // Means per look: the 100 Hz level at least doubles and rises by one step.
  const double tone_100 = double(tone_levels[2]) / tone_looks;
  const double mix_100 = double(mix_levels[2]) / looks;
  EXPECT_GT(mix_100, 2 * tone_100 + 1) << testing::PrintToString(tone_levels) << " then "
                                       << testing::PrintToString(mix_levels);
  std::cout << "SendLoopback: 100 Hz level " << tone_100 << " with the tone, " << mix_100 << " with the mix\n";

  // Video off at the sender: the pictures stop, the sound goes on.
  sender.EnableVideo(false);
  const uint64_t heard_before = relay.sent();
  testsupport::WaitServingEvents([&] { return false; }, 1500);
  const uint64_t slices_off = centre.data_packets(fakepeer::kVideoChannel);
  const uint64_t audio_off = centre.data_packets(fakepeer::kAudioChannel);
  const auto before_off = stamps.size();
  testsupport::WaitServingEvents(
      [&] {
        if (const auto s = camtap::read_card_stamp(bottom_up_of(receiver.grab().toImage()).data()))
          stamps.insert(s->ms);
        return false;
      },
      1500);
  EXPECT_LE(stamps.size(), before_off + 1);
  EXPECT_GT(relay.sent(), heard_before);  // audio still flows
  EXPECT_EQ(centre.data_packets(fakepeer::kVideoChannel), slices_off) << "channel 1 stopped";
  EXPECT_GT(centre.data_packets(fakepeer::kAudioChannel), audio_off + 20) << "channel 2 goes on";
  sender.SaveAVFileEnd();

  sender.Close();
  receiver.Close();
  const uint64_t sent = centre.data_packets();
  testsupport::WaitServingEvents([&] { return false; }, 500);
  EXPECT_EQ(centre.data_packets(), sent);
  EXPECT_NEAR(av_test::peak_hz(wav), 440, 10);
  // Every audio frame numbered once, none missing.
  {
    std::lock_guard lock(tapped_mutex);
    ASSERT_GT(audio_indexes.size(), 100u);
    EXPECT_EQ(*audio_indexes.rbegin() - *audio_indexes.begin() + 1, audio_indexes.size());
  }

  const auto streams = boxwriter_test::read_back(dir / "own.mp4");
  ASSERT_EQ(streams.size(), 2u);
  for (const auto& s : streams) {
    if (s.type == AVMEDIA_TYPE_VIDEO) {
      EXPECT_EQ(s.codec, AV_CODEC_ID_H264);
      EXPECT_EQ(s.width, 320);
      EXPECT_EQ(s.height, 240);
      EXPECT_GT(s.decoded, 20);
    } else {
      EXPECT_EQ(s.codec, AV_CODEC_ID_AAC);
      EXPECT_EQ(s.rate, 22050);
      EXPECT_EQ(s.channels, 2);
    }
  }
}

}  // namespace
