// The download service as the client program gets it: the export bound by
// name from the engine library in the program folder.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "engine/include/DownloadInf.h"
#include "platform/Library.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/DownloadFixture.h"
#include "tests/peer/HttpFixture.h"
#include "tests/support/LoadedLibrary.h"

namespace download_test {
namespace {

// The engine library from the build, and its export, as the client binds them.
void bind(std::shared_ptr<platform::Library>& lib, engine::CreateDownLoadServiceFn*& create) {
  lib = platform::Library::open(std::filesystem::path(LINKCORE_FOLDER), "libLinkcore.so");
  ASSERT_TRUE(lib) << platform::Library::last_error();
  create = lib->function<engine::CreateDownLoadServiceFn>("CreateDownLoadService");
  ASSERT_NE(create, nullptr);
}

TEST(DownloadExport, BoundByNameItDownloadsAndEachCallMakesANewService) {
  std::shared_ptr<platform::Library> lib;
  engine::CreateDownLoadServiceFn* create = nullptr;
  ASSERT_NO_FATAL_FAILURE(bind(lib, create));

  engine::IDownLoadService* service = nullptr;
  create(&service);
  ASSERT_NE(service, nullptr);
  engine::IDownLoadService* first = service;
  service->AddRef();
  create(&service);  // releases the variable's reference to the first
  EXPECT_NE(service, first);
  EXPECT_EQ(first->Release(), 0u);

  void* queried = nullptr;
  EXPECT_TRUE(service->QueryInterface(engine::IDownLoadService::kIID, &queried));
  EXPECT_EQ(queried, service);
  service->Release();
  EXPECT_EQ(service->GetDownLoadMissionCount(), 0);

  fakepeer::HttpFixture http;
  testing_support::TempDir dir;
  platform::FakeUiThread ui;
  RecorderWindow window(ui);
  const int32_t id =
      service->AddDownLoadRequest(make_request(window.handle(), http.base_url() + "/ok", dir / "ok.txt", dir.path()));
  ASSERT_TRUE(window.wait_end(uintptr_t(id)));
  EXPECT_EQ(window.count(engine::WM_DownLoadFinish, uintptr_t(id)), 1u);
  EXPECT_EQ(testing_support::read_bytes(dir / "ok.txt"), http.options().ok_body);
  EXPECT_EQ(service->Release(), 0u);
}

// A client that drops its last reference inside the handler of its mission's
// finish message, then unloads the library: the service ends on a thread of
// the library's own, so the library stays mapped.
TEST(DownloadExport, ReleasedInsideItsOwnFinishItKeepsTheLibraryLoaded) {
  const std::filesystem::path file = std::filesystem::path(LINKCORE_FOLDER) / "libLinkcore.so";
  std::shared_ptr<platform::Library> lib;
  engine::CreateDownLoadServiceFn* create = nullptr;
  ASSERT_NO_FATAL_FAILURE(bind(lib, create));
  engine::IDownLoadService* service = nullptr;
  create(&service);
  ASSERT_NE(service, nullptr);

  fakepeer::HttpFixture http;
  testing_support::TempDir dir;
  platform::FakeUiThread ui;
  std::atomic<uint32_t> left{1};
  RecorderWindow window(ui, [&](const Event&) { left = service->Release(); });
  const int32_t id =
      service->AddDownLoadRequest(make_request(window.handle(), http.base_url() + "/ok", dir / "ok.txt", dir.path()));
  ASSERT_TRUE(window.wait_message(engine::WM_DownLoadFinish, uintptr_t(id)));
  EXPECT_EQ(left.load(), 0u);
  lib.reset();
  EXPECT_TRUE(testsupport::IsLoaded(file));
  EXPECT_EQ(testing_support::read_bytes(dir / "ok.txt"), http.options().ok_body);
}

}  // namespace
}  // namespace download_test
