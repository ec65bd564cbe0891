// SendLoopback: the user's own mic end to end on this machine. The capture
// library (test card and tones, in real time) -> the send engine -> a media
// centre -> its relay -> a receiving panel (decoder and audio libraries):
// pictures arrive with rising stamps and look like the card they were
// (PSNR reported), the sound written to a WAV file peaks at 440 Hz, the
// video switch stops the pictures while the sound goes on, a recording made
// meanwhile reads back as H.264 320 x 240 and AAC 22,050 Hz stereo, and
// after Close nothing more arrives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstring>
#include <set>

#include "client/av/ui/AVPanel.h"
#include "outside/camtap/TestCard.h"
#include "platform/Text.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/outside/boxwriter/ReadBack.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Relay.h"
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
  QElapsedTimer t;
  t.start();
  testsupport::WaitServingEvents(
      [&] {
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

  // Video off at the sender: the pictures stop, the sound goes on.
  sender.EnableVideo(false);
  const uint64_t heard_before = relay.sent();
  testsupport::WaitServingEvents([&] { return false; }, 1500);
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
  sender.SaveAVFileEnd();

  sender.Close();
  receiver.Close();
  const uint64_t sent = centre.data_packets();
  testsupport::WaitServingEvents([&] { return false; }, 500);
  EXPECT_EQ(centre.data_packets(), sent);
  EXPECT_NEAR(av_test::peak_hz(wav), 440, 10);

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
