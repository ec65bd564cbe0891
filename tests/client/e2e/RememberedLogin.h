#pragma once

// A demo account (1001 unless told; the demo's accounts share the password
// "123456") remembered with its password and auto-login in a data folder,
// as a login with both boxes ticked saves it: the program started on that
// folder logs in as soon as its window shows.

#include <filesystem>

#include "client/shell/LoginForm.h"
#include "common/UserConfigStore.h"

namespace testsupport {

inline void RememberDemoLogin(const std::filesystem::path& data_folder, uint32_t user = 1001) {
  common::TUserConfigManager store(data_folder / "Vantorel" / "Quillmar" / "Users");
  store.SetLastLoginUser(user, 0);
  store.SetUserLoginConfig(user, true, client::StoredPassword(u"E10ADC3949BA59ABBE56E057F20F883E", true), true);
}

}  // namespace testsupport
