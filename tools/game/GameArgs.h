#pragma once

// The game window program's command line and registry, without widgets.
// Positional arguments: page address, client width, client height,
// caption, instance name; missing ones take their defaults.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/base/AppRegistry.h"

namespace game {

inline constexpr int kDefaultWidth = 400;
inline constexpr int kDefaultHeight = 300;
inline constexpr const char* kDefaultCaption = "未知名称";

struct GameArgs {
  std::string url;  // empty: an empty page
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::string caption = kDefaultCaption;
  std::string instance;  // never empty after ParseGameArgs unless given empty
};

// `args` holds argv[0] first. A size that is not a number, or 0 or less,
// takes its default. The instance name defaults to "Game" + "yyyy-mm" of
// `now` (local time).
GameArgs ParseGameArgs(const std::vector<std::string>& args, std::chrono::system_clock::time_point now);

// A size too large for the screen is cut to it.
int ClampToScreen(int size, int screen);

// "Vantorel_" + the instance name as the updater encodes single-instance
// names (hashed when long), or "Vantorel_20160108" for an empty name.
std::string GameBlockName(const std::string& instance);

// Two slots, a limit of at most 2 (written outside 0..2 it is 0), a block
// of exactly 12 bytes.
client::AppRegistryRules GameRegistryRules();

// The local socket through which a second start asks the first to come
// forward: per user, named by the running copy's process id.
std::string ShowSocketName(uint32_t pid);

}  // namespace game
