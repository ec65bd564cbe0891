#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/EngineLoader.h"
#include "client/shell/LibraryLoader.h"
#include "platform/Folders.h"
#include "tests/client/ProbeInf.h"
#include "tests/support/LoadedLibrary.h"

namespace {

std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}
void observe(const char* event) { events().push_back(event); }

using Loader = client::InterfaceLoader<probe::IProbe>;

Loader::Options probe_options(std::string file, const char* export_name, Loader::OnClose on_close,
                              std::vector<std::string>* log) {
  Loader::Options o;
  o.file = std::move(file);
  o.export_name = export_name;
  o.on_close = on_close;
  o.folder = platform::executable_folder();
  o.log = [log](std::string_view line) { log->emplace_back(line); };
  return o;
}

bool still_loaded(const std::string& file) { return testsupport::IsLoaded(platform::executable_folder() / file); }

}  // namespace

TEST(InterfaceLoader, MissingLibraryOrExportLeavesTheSlotEmptyWithOneLogLine) {
  std::vector<std::string> log;
  Loader none(probe_options("libnot_here.so", "CreateClientEngine", Loader::OnClose::Unload, &log));
  EXPECT_FALSE(none.CreateInstance());
  EXPECT_TRUE(none.GetInterface().empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("libnot_here.so"), std::string::npos);

  log.clear();
  Loader no_export(probe_options("libshell_probe.so", "NoSuchExport", Loader::OnClose::Unload, &log));
  EXPECT_FALSE(no_export.CreateInstance());
  EXPECT_TRUE(no_export.GetInterface().empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("NoSuchExport"), std::string::npos);
  EXPECT_TRUE(no_export.CloseInstance());
}

TEST(InterfaceLoader, EngineStyleCallsSetSinkNilFirstAndKeepsTheLibrary) {
  std::vector<std::string> log;
  auto options = probe_options("libshell_probe_kept.so", "CreateClientEngine", Loader::OnClose::KeepLoaded, &log);
  options.before_release = [](probe::IProbe& p) { p.SetSinkNil(); };
  events().clear();
  {
    Loader loader(std::move(options));
    ASSERT_TRUE(loader.CreateInstance());
    loader.GetInterface().call([](probe::IProbe& p) { p.SetObserver(&observe); });
    EXPECT_TRUE(still_loaded("libshell_probe_kept.so"));
    EXPECT_TRUE(loader.CloseInstance());
    EXPECT_TRUE(loader.GetInterface().empty());
  }
  EXPECT_EQ(events(), (std::vector<std::string>{"SetSinkNil", "destroyed"}));
  EXPECT_TRUE(still_loaded("libshell_probe_kept.so"));
  EXPECT_TRUE(log.empty());
}

TEST(InterfaceLoader, DownloadStyleReleasesThenUnloads) {
  std::vector<std::string> log;
  events().clear();
  Loader loader(probe_options("libshell_probe.so", "CreateDownLoadService", Loader::OnClose::Unload, &log));
  ASSERT_TRUE(loader.CreateInstance());
  loader.GetInterface().call([](probe::IProbe& p) { p.SetObserver(&observe); });
  // A second CreateInstance closes the first interface before binding anew.
  ASSERT_TRUE(loader.CreateInstance());
  EXPECT_EQ(events(), (std::vector<std::string>{"destroyed"}));
  EXPECT_TRUE(loader.CloseInstance());
  EXPECT_FALSE(still_loaded("libshell_probe.so"));
}

namespace {
// The probe's interface with the library held beside it, as the volume and
// UDP loaders wrap theirs.
class HeldProbe final : public platform::KeepsLibrary<probe::IProbe> {
 public:
  using KeepsLibrary::KeepsLibrary;
  void SetSinkNil() override { inner().SetSinkNil(); }
  void SetObserver(void (*observer)(const char*)) override { inner().SetObserver(observer); }
};
}  // namespace

TEST(InterfaceLoader, AWrappedInterfaceKeepsTheLibraryLoadedWhileAnyoneHoldsIt) {
  std::vector<std::string> log;
  auto options = probe_options("libshell_probe.so", "CreateDownLoadService", Loader::OnClose::Unload, &log);
  options.wrap = &platform::keep_library_with<HeldProbe>;
  events().clear();
  Loader loader(std::move(options));
  ASSERT_TRUE(loader.CreateInstance());
  platform::RefPtr<probe::IProbe> kept = loader.GetInterface().load();
  ASSERT_TRUE(kept);
  kept->SetObserver(&observe);
  // The slot holds the wrapper, which answers for the interface itself.
  EXPECT_EQ(platform::query<probe::IProbe>(kept), kept);

  EXPECT_TRUE(loader.CloseInstance());
  EXPECT_TRUE(loader.GetInterface().empty());
  EXPECT_TRUE(events().empty());  // still held here
  EXPECT_TRUE(still_loaded("libshell_probe.so"));
  kept->SetSinkNil();  // the library's code still runs

  kept.reset();
  EXPECT_EQ(events(), (std::vector<std::string>{"SetSinkNil", "destroyed"}));
  EXPECT_FALSE(still_loaded("libshell_probe.so"));
  EXPECT_TRUE(log.empty());
}

TEST(TClientEngineHelper, BindsTheEngineLibraryAndNeverUnloadsIt) {
  client::TClientEngineHelper helper;
  ASSERT_TRUE(helper.CreateInstance());
  EXPECT_FALSE(helper.GetInterface().empty());
  EXPECT_TRUE(helper.CloseInstance());
  EXPECT_TRUE(helper.GetInterface().empty());
  EXPECT_TRUE(still_loaded("libLinkcore.so"));
}
