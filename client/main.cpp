// The client program: the start-up block over the shell's pieces. The hall,
// the updater and the login window come with their own windows; until the
// login window is there its step answers Cancel, so the program makes its
// folders and registry, and ends with 0.

#include <exception>
#include <iostream>
#include <memory>

#include "client/base/DailyLog.h"
#include "client/room/ChatPageSetup.h"
#include "client/shell/ClientApplication.h"
#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/InstanceRegistry.h"
#include "client/shell/StartUp.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/qt/QtDispatcher.h"

int main(int argc, char** argv) {
  // Unit initialisations: the log folder only.
  client::MakeLogFolder(platform::program_folder());
  // Before the application object: the chat views' scheme, and one renderer
  // process for all the chat views of the one origin.
  client::room::registerChatViewScheme();
  client::room::AddChromiumFlag("--process-per-site");

  // Declared in the order they are made, so they go in reverse.
  std::unique_ptr<client::ClientApplication> app;
  std::unique_ptr<platform::qt::QtDispatcher> dispatcher;
  std::unique_ptr<client::TAppCtrl> registry;
  std::unique_ptr<client::TGlobalSetting> settings;
  std::unique_ptr<client::TgDataModule> data_module;
  const QString title = QStringLiteral("Ovra直播");

  client::StartUpSteps steps;
  steps.init_application = [&] {
    app = std::make_unique<client::ClientApplication>(argc, argv);
    app->setApplicationName(title);
    app->setApplicationDisplayName(title);
    dispatcher = std::make_unique<platform::qt::QtDispatcher>();
  };
  steps.create_registry = [&] { registry = std::make_unique<client::TAppCtrl>(title.toStdU16String()); };
  steps.create_global_setting = [&] {
    if (!settings) settings = std::make_unique<client::TGlobalSetting>(registry->GetMutex());
  };
  steps.create_data_module = [&] { data_module = std::make_unique<client::TgDataModule>(*settings); };
  steps.run_message_loop = [&] { return app->exec(); };
  steps.close_registry = [&] {
    if (!registry) return;
    registry->Close();
    registry.reset();
  };

  const bool trace = platform::settings()->boolean("Debug", "TraceStartup");
  try {
    const int rc = client::StartUp(steps, trace ? &std::cerr : nullptr);
    data_module.reset();
    settings.reset();
    return rc;
  } catch (const std::exception& e) {
    client::WriteDailyLog(std::string("start-up failed: ") + e.what());
    std::cerr << "start-up failed: " << e.what() << std::endl;
  } catch (...) {
    client::WriteDailyLog("start-up failed");
  }
  return 1;
}
