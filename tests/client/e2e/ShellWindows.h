#pragma once

// The shell's pieces as the program's main makes them, in its order, on the
// settings in force: the instance registry, the global settings, the data
// module and the hall. They go in the reverse order; the registry's slot is
// given back.

#include <memory>

#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallWindow.h"
#include "client/shell/InstanceRegistry.h"

namespace testsupport {

struct ShellWindows {
  ShellWindows() {
    registry = std::make_unique<client::TAppCtrl>(client::InstanceRegistryName(u"Ovra直播"));
    settings = std::make_unique<client::TGlobalSetting>(registry->GetMutex());
    data_module = std::make_unique<client::TgDataModule>(*settings);
    client::HallWindowOptions options;
    options.settings = settings.get();
    options.data_module = data_module.get();
    options.registry = registry.get();
    hall = std::make_unique<client::HallWindow>(std::move(options));
  }
  ~ShellWindows() {
    hall.reset();
    data_module.reset();
    settings.reset();
    registry->Close();
    registry.reset();
  }
  ShellWindows(const ShellWindows&) = delete;
  ShellWindows& operator=(const ShellWindows&) = delete;

  std::unique_ptr<client::TAppCtrl> registry;
  std::unique_ptr<client::TGlobalSetting> settings;
  std::unique_ptr<client::TgDataModule> data_module;
  std::unique_ptr<client::HallWindow> hall;
};

}  // namespace testsupport
