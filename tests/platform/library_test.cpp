#include "platform/Library.h"

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "tests/support/LoadedLibrary.h"

namespace {
constexpr const char* kProbe = "libloader_probe.so";
}  // namespace

TEST(Library, ExportFoundAndMissingExportIsNull) {
  auto lib = platform::Library::open(kProbe);
  ASSERT_NE(lib, nullptr) << platform::Library::last_error();
  auto* answer = lib->function<int()>("probe_answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(lib->symbol("no_such_export"), nullptr);
  EXPECT_EQ(lib->function<int()>(nullptr), nullptr);
}

TEST(Library, MissingFileAndUnsafeNamesAreNull) {
  EXPECT_EQ(platform::Library::open("libno_such_library.so"), nullptr);
  EXPECT_FALSE(platform::Library::last_error().empty());
  EXPECT_EQ(platform::Library::open("../bin/libloader_probe.so"), nullptr);
  EXPECT_EQ(platform::Library::open("/usr/lib/x86_64-linux-gnu/libm.so.6"), nullptr);
  EXPECT_EQ(platform::Library::open(""), nullptr);
  // Never the system search path: a system library is not in the program folder.
  EXPECT_EQ(platform::Library::open("libm.so.6"), nullptr);
}

TEST(Library, HoldersShareOneCopyAndTheLastOneUnloads) {
  auto first = platform::Library::open(kProbe);
  ASSERT_NE(first, nullptr);
  const auto path = first->path();
  auto second = platform::Library::open(kProbe);
  EXPECT_EQ(first, second);
  auto* calls = first->function<int()>("probe_calls");
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(second->function<int()>("probe_calls")(), 2);

  first.reset();
  EXPECT_TRUE(testsupport::IsLoaded(path));
  second.reset();
  EXPECT_FALSE(testsupport::IsLoaded(path));

  // Loaded again, its state starts afresh.
  auto again = platform::Library::open(kProbe);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->function<int()>("probe_calls")(), 1);
}
