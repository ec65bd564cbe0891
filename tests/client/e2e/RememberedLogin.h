#pragma once

// The demo account 1001 remembered with its password and auto-login in a
// data folder, as a login with both boxes ticked saves it: the program
// started on that folder logs in as soon as its window shows.

#include <cstdint>
#include <filesystem>

#include "client/shell/LoginForm.h"
#include "common/UserConfigStore.h"

namespace testsupport {

// Every demo account's password is "123456".
inline void RememberDemoLogin(const std::filesystem::path& data_folder, uint32_t account = 1001) {
  common::TUserConfigManager store(data_folder / "Vantorel" / "Quillmar" / "Users");
  store.SetLastLoginUser(account, 0);
  store.SetUserLoginConfig(account, true, client::StoredPassword(u"E10ADC3949BA59ABBE56E057F20F883E", true), true);
}

}  // namespace testsupport
