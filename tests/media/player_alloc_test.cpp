// Playing a frame allocates nothing: every operator new in this program is
// counted while a warmed-up player plays 100 frames.
#include <gtest/gtest.h>

#include "media/wavegate/AudioPlayer.h"
#include "tests/media/AacClip.h"
#include "tests/media/Pcm.h"
#include "tests/support/CountingNew.h"

namespace {

void levels(intptr_t user, int32_t* block) { *reinterpret_cast<int32_t*>(user) += block[12]; }

TEST(AudioPlayer, PlayingAllocatesNothing) {
  const auto pcm = media_test::sine16(1000, 16000, 22050, 2, 22050 * 6);
  const auto clip = media_test::encode_clip(media_test::as_samples(pcm), 22050, 2);
  ASSERT_GE(clip.size(), 110u);
  media::AudioPlayer player(
      [](media::WaveOutRing& ring, const media::OutputFormat& f) { return media::open_sink("null", ring, f); });
  int32_t sum = 0;
  player.init(22050, 2, 16, &levels, reinterpret_cast<intptr_t>(&sum));
  player.set_spectrum(true);
  player.set_volume(80);
  for (size_t i = 0; i < 5; ++i) player.play(clip[i].data(), static_cast<int32_t>(clip[i].size()));
  const long before = testsupport::g_news.load();
  for (size_t i = 5; i < 105; ++i) player.play(clip[i].data(), static_cast<int32_t>(clip[i].size()));
  EXPECT_EQ(testsupport::g_news.load() - before, 0);
  EXPECT_GT(sum, 0);  // the frames were analysed
}

}  // namespace
