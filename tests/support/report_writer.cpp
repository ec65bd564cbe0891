// A stand-in child for the ChildProgram tests: writes its arguments as lines
// to standard error in one write and then, when the last argument is "stay",
// waits until it is ended; otherwise it exits with 0.
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const bool stay = argc > 1 && std::strcmp(argv[argc - 1], "stay") == 0;
  std::string lines;
  for (int i = 1; i < argc - (stay ? 1 : 0); ++i) lines += std::string(argv[i]) + "\n";
  if (::write(2, lines.data(), lines.size()) != ssize_t(lines.size())) return 1;
  if (stay) {
    for (;;) ::pause();
  }
  return 0;
}
