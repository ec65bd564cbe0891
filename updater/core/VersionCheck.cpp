/*
 * Decides whether an update is due: it downloads the service's list next to the client, validates
 * it and compares its version with the installed list's.
 */
#include "updater/core/VersionCheck.h"

#include "updater/core/ItemPath.h"
#include "updater/core/UpdateList.h"

namespace updater {

namespace fs = std::filesystem;

int CheckNewVersion(const fs::path& client_path, const std::string& list_address, const UpdaterLimits& limits,
                    const IdleHook& idle) {
  const auto name = ListName(list_address);
  if (!name) return -3;
  const fs::path install_folder = client_path.parent_path();
  const fs::path local_list = install_folder / *name;
  // The separate name keeps the installed list intact for the comparison below.
  const fs::path new_list = install_folder / ("New" + *name);
  if (!DownloadFile(list_address, new_list, limits, idle)) return -3;
  std::error_code ec;
  if (!fs::exists(new_list, ec)) return 0;
  const UpdateList fetched = LoadConfig(new_list);
  const auto new_version = fetched.ReadVersion();
  if (!new_version) return -1;
  std::string why;
  if (!ValidateList(fetched, install_folder, install_folder / "Update", limits.max_file_bytes, &why)) {
    WriteLog(DefaultLogFileName(), "更新列表被拒绝：" + why);
    return -1;
  }
  const UpdateList local = LoadConfig(local_list);
  // Without a readable local list the local version is 0, so a fetched version 5 gives 1; equal or
  // older versions give 0.
  return local.version() < *new_version ? 1 : 0;
}

}  // namespace updater
