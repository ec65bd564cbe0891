// A stand-in for the updater: writes the descriptors it was started with
// (one number a line) to $UPDATE_STUB_OUT.fds, then its arguments (each
// followed by a NUL) to $UPDATE_STUB_OUT (the test's pipe), then ends.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("UPDATE_STUB_OUT");
  if (!out) return 2;
  std::set<int> fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != ::dirfd(d)) fds.insert(fd);
    }
    ::closedir(d);
  }
  {
    std::ofstream f(std::string(out) + ".fds");
    for (int fd : fds) f << fd << "\n";
  }
  std::ofstream a(out, std::ios::binary);
  for (int i = 0; i < argc; ++i) a << argv[i] << '\0';
  return 0;
}
