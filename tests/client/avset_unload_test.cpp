// The volume library loaded and unloaded by a program that does not link
// ALSA itself, as the client program does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/base/AVSetHelper.h"
#include "platform/Settings.h"
#include "tests/support/LoadedLibrary.h"

namespace {

constexpr const char* kAlsa = "libasound.so.2";

// ALSA parses its configuration once and keeps it in its own globals for the
// life of the process. Were ALSA unloaded with the volume library, every load
// of the library would leave a parsed configuration that nothing reaches any
// more; it stays loaded, and the library itself still goes.
TEST(VolumeLibraryUnload, AlsaStaysLoadedWhenTheLibraryGoes) {
#ifdef CHAMBERLY_PROGRAMS_LINK_ALSA
  // This build (AddressSanitizer's) loads ALSA with every program, so that
  // ALSA stays is not seen here; that the library itself goes still is.
  ASSERT_TRUE(testsupport::IsLoaded(kAlsa));
#else
  ASSERT_FALSE(testsupport::IsLoaded(kAlsa)) << "this program must not link ALSA";
#endif
  const auto saved = platform::settings();
  platform::replace_settings(platform::Settings::from_string("[Mixer]\nCard=chamberly-no-such-card\n"));
  const std::string tunedeck = (std::filesystem::canonical("/proc/self/exe").parent_path() / "libTunedeck.so").string();
  testing::internal::CaptureStderr();  // the library says once that it has no mixer
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    client::TAVSetHelper helper;
    ASSERT_TRUE(helper.CreateInstance());
    EXPECT_TRUE(testsupport::IsLoaded(tunedeck));
    EXPECT_TRUE(helper.CloseInstance());
    EXPECT_FALSE(testsupport::IsLoaded(tunedeck));
    EXPECT_TRUE(testsupport::IsLoaded(kAlsa));
  }
  testing::internal::GetCapturedStderr();
  platform::replace_settings(*saved);
}

}  // namespace
