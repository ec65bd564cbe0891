// remember_demo_login DATA_FOLDER [ACCOUNT]: a demo account (1001 unless
// named) remembered with auto-login in DATA_FOLDER, for the scripts that
// run the program without anyone to type the password.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/client/e2e/RememberedLogin.h"
#include "tests/client/e2e/DemoToolArgs.h"

int main(int argc, char** argv) {
  const auto account = testsupport::DemoToolAccount(argc, argv);
  if (!account) {
    std::fprintf(stderr, "usage: remember_demo_login DATA_FOLDER [ACCOUNT]\n");
    return 2;
  }
  try {
    testsupport::RememberDemoLogin(argv[1], *account);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "remember_demo_login: %s\n", e.what());
    return 1;
  }
  return 0;
}
