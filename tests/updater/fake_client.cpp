// Stands in for the client program in the process tests: runs until killed.
#include <unistd.h>

int main() {
  for (;;) ::pause();
}
