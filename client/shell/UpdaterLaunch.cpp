#include "client/shell/UpdaterLaunch.h"

#include "client/base/DailyLog.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace client {

std::vector<std::string> UpdaterArguments(const std::filesystem::path& updater, std::u16string_view app_name,
                                          const std::filesystem::path& client_path, std::u16string_view list_address) {
  return {updater.string(), platform::to_utf8(app_name), client_path.string(), platform::to_utf8(list_address),
          "1", "1", ""};
}

bool RunUpdater(std::u16string_view app_name, const std::filesystem::path& client_path,
                std::u16string_view list_address) {
  const auto updater = client_path.parent_path() / kUpdaterName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(updater, ec)) return false;
  const auto started = platform::start_reaped(UpdaterArguments(updater, app_name, client_path, list_address));
  if (started.pid <= 0) WriteDailyLog("the updater did not start: error " + std::to_string(started.error));
  return true;
}

}  // namespace client
