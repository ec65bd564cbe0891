// The engine library as the client program binds it: by file name from the
// program folder, one export.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/include/ClientEngineInf.h"
#include "platform/Library.h"

namespace {

size_t thread_count() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = platform::Library::open(std::filesystem::path(LINKCORE_FOLDER), "libLinkcore.so");
    ASSERT_TRUE(lib_) << platform::Library::last_error();
    create_ = lib_->function<engine::CreateClientEngineFn>("CreateClientEngine");
    ASSERT_NE(create_, nullptr);
  }
  std::shared_ptr<platform::Library> lib_;
  engine::CreateClientEngineFn* create_ = nullptr;
};

TEST_F(ExportTest, TheEngineAndTheDownloadServiceAreExported) {
  EXPECT_NE(lib_->symbol("CreateClientEngine"), nullptr);
  EXPECT_NE(lib_->symbol("CreateDownLoadService"), nullptr);
}

TEST_F(ExportTest, EachCallMakesANewEngineAndReleasesTheOld) {
  engine::IClientEngine* warm = nullptr;
  create_(&warm);  // the transport's I/O threads start once per library
  warm->SetSinkNil();
  warm->Release();
  const size_t base = thread_count();

  engine::IClientEngine* variable = nullptr;
  create_(&variable);
  ASSERT_NE(variable, nullptr);
  engine::IClientEngine* first = variable;
  const size_t with_one = thread_count();
  EXPECT_GT(with_one, base);  // its dispatch thread
  create_(&variable);
  EXPECT_NE(variable, first);
  // The first engine was released (and with it its dispatch thread).
  EXPECT_EQ(thread_count(), with_one);

  variable->SetSinkNil();
  variable->SetSinkNil();
  variable->SetRoomServer(1, 2);
  variable->AddMessageToList(nullptr, 0);
  variable->Release();
  EXPECT_EQ(thread_count(), base);
}

TEST_F(ExportTest, ReleaseWithoutSetSinkNilLeavesNoThread) {
  engine::IClientEngine* warm = nullptr;
  create_(&warm);
  warm->Release();
  const size_t base = thread_count();
  engine::IClientEngine* e = nullptr;
  create_(&e);
  e->Release();
  EXPECT_EQ(thread_count(), base);
}

}  // namespace
