#pragma once

// The mixer program as a function, so that tests run it in their own
// process: the launch check, then the dialog until it closes.

#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/mixtune/MixerDevices.h"

namespace mixtune {

inline constexpr const char* kRefusal = "无法单独启动本程序";

struct MixtuneRun {
  // The mixers; null: the machine's sound cards (ALSA).
  MixerDevices* devices = nullptr;
  // The settings file; empty: "Mixtune.ini" in the program folder.
  std::filesystem::path ini_file;
  // Tests: fails the settings file's write before its rename.
  std::function<void(const std::filesystem::path&)> before_ini_rename;
};

// argv as the program got it (argv[0] its own path). Without the launch
// token in an argument: the message box "无法单独启动本程序" and 1.
// Otherwise the dialog runs modally; 0 when it closes. Needs a QApplication.
int RunMixtune(const std::vector<std::string>& argv, const MixtuneRun& run = {});

}  // namespace mixtune
