// remember_demo_login DATA_FOLDER [USER]: a demo account (1001 unless USER
// names another) remembered with auto-login in DATA_FOLDER, for the scripts
// that run the program without anyone to type the password.

#include <cstdio>
#include <exception>
#include <string>

#include "tests/client/e2e/RememberedLogin.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: remember_demo_login DATA_FOLDER [USER]\n");
    return 2;
  }
  try {
    const unsigned long user = argc == 3 ? std::stoul(argv[2]) : 1001;
    if (user == 0 || user > 0xFFFFFFFFul) throw std::out_of_range("USER is no account number");
    testsupport::RememberDemoLogin(argv[1], static_cast<uint32_t>(user));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "remember_demo_login: %s\n", e.what());
    return 1;
  }
  return 0;
}
