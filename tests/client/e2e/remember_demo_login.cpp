// remember_demo_login DATA_FOLDER: the demo account remembered with
// auto-login in DATA_FOLDER, for the scripts that run the program without
// anyone to type the password.

#include <cstdio>
#include <exception>

#include "tests/client/e2e/RememberedLogin.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: remember_demo_login DATA_FOLDER\n");
    return 2;
  }
  try {
    testsupport::RememberDemoLogin(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "remember_demo_login: %s\n", e.what());
    return 1;
  }
  return 0;
}
