// The capture library loaded and unloaded by a program that links neither
// the codec library nor PortAudio itself, as the client program does not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/LoadedLibrary.h"

namespace {

// The codec library (and what it loads) and PortAudio (and JACK's client
// library under it) keep state in their own globals for the life of the
// process. Were they unloaded with the capture library, every load would
// leave that state where nothing reaches it any more; they stay loaded, and
// the capture library itself still goes.
TEST(CaptureLibraryUnload, TheCodecAndAudioLibrariesStayLoadedWhenItGoes) {
  const char* const kKept[] = {"libavcodec.so.59", "libportaudio.so.2"};
  for (const char* kept : kKept) ASSERT_FALSE(testsupport::IsLoaded(kept)) << kept << ": this program must not link it";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    void* library = ::dlopen(CAMTAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using Create = void* (*)(void*, void*, void*, void*);
    using Destroy = void (*)(void*);
    const auto create = reinterpret_cast<Create>(::dlsym(library, "CreateWavegate"));
    const auto destroy = reinterpret_cast<Destroy>(::dlsym(library, "DestroyWavegate"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    void* capture = create(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(capture, nullptr);
    destroy(capture);
    ASSERT_EQ(::dlclose(library), 0);
    EXPECT_FALSE(testsupport::IsLoaded(CAMTAP_PATH));
    for (const char* kept : kKept) EXPECT_TRUE(testsupport::IsLoaded(kept)) << kept;
  }
}

}  // namespace
