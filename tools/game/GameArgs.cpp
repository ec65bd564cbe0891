/*
 * Turns the command line into a GameArgs and derives the names and limits by which copies of one
 * instance find each other. The functions keep no state, so two starts with the same instance name
 * arrive at the same block name, and a second start can work out the first one's socket from its
 * process id.
 */
#include "tools/game/GameArgs.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "updater/core/StartUp.h"

namespace game {

namespace {

int SizeOr(const std::vector<std::string>& args, size_t i, int fallback) {
  if (i >= args.size()) return fallback;
  const std::string& text = args[i];
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "640px" reads 640 but ends early and
  // takes the fallback; an overflowing number sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
  return value;
}

}  // namespace

GameArgs ParseGameArgs(const std::vector<std::string>& args, std::chrono::system_clock::time_point now) {
  GameArgs g;
  if (args.size() > 1) g.url = args[1];
  g.width = SizeOr(args, 2, kDefaultWidth);
  g.height = SizeOr(args, 3, kDefaultHeight);
  if (args.size() > 4) g.caption = args[4];
  // The count decides, not the content: an instance given as "" stays empty.
  if (args.size() > 5) {
    g.instance = args[5];
  } else {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // "2016-01" and its terminator need 8 bytes.
    char month[16];
    std::strftime(month, sizeof month, "%Y-%m", &local);
    g.instance = std::string("Game") + month;
  }
  return g;
}

int ClampToScreen(int size, int screen) { return screen > 0 && size > screen ? screen : size; }

std::string GameBlockName(const std::string& instance) {
  return "Vantorel_" + (instance.empty() ? std::string("20160108") : updater::InstanceName(instance));
}

client::AppRegistryRules GameRegistryRules() {
  client::AppRegistryRules r;
  r.slot_count = 2;
  r.most = 2;
  r.writes = client::AppRegistryRules::Writes::OutsideIsZero;
  r.size = platform::SharedMemory::Size::Exactly;
  return r;
}

std::string ShowSocketName(uint32_t pid) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset. In the shared /tmp the user id keeps the names of different
  // users apart.
  const std::string folder = runtime && *runtime ? runtime : "/tmp";
  return folder + "/vantorel-game-" + std::to_string(::getuid()) + "-" + std::to_string(pid);
}

}  // namespace game
