// remember_demo_login DATA_FOLDER [ACCOUNT]: a demo account (1001 unless
// named) remembered with auto-login in DATA_FOLDER, for the scripts that
// run the program without anyone to type the password.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/client/e2e/RememberedLogin.h"

int main(int argc, char** argv) {
  unsigned long account = 1001;
  if (argc == 3) {
    char* end = nullptr;
    account = std::strtoul(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || account == 0 || account > 0xFFFFFFFFul) argc = 0;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: remember_demo_login DATA_FOLDER [ACCOUNT]\n");
    return 2;
  }
  try {
    testsupport::RememberDemoLogin(argv[1], static_cast<uint32_t>(account));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "remember_demo_login: %s\n", e.what());
    return 1;
  }
  return 0;
}
