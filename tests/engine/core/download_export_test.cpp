// The download service as the client program gets it: the export bound by
// name from the engine library in the program folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/include/DownloadInf.h"
#include "platform/Library.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/DownloadFixture.h"
#include "tests/peer/HttpFixture.h"

namespace download_test {
namespace {

TEST(DownloadExport, BoundByNameItDownloadsAndEachCallMakesANewService) {
  auto lib = platform::Library::open(std::filesystem::path(LINKCORE_FOLDER), "libLinkcore.so");
  ASSERT_TRUE(lib) << platform::Library::last_error();
  auto* create = lib->function<engine::CreateDownLoadServiceFn>("CreateDownLoadService");
  ASSERT_NE(create, nullptr);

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

}  // namespace
}  // namespace download_test
