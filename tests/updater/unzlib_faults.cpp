// The archive extractor with faults, under the name the updater runs it by
// when a test copies it so:
//   UNZLIB_KILL_AT=K      ends itself with SIGKILL at step K (K >= 1)
//   UNZLIB_FAIL_RENAME=N  the N-th rename fails with ENOSPC
//   UNZLIB_STEPS=FILE     writes the number of steps passed to FILE at the end
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "outside/unzlib/Extractor.h"

namespace {

long from_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

class FaultyOps : public unzlib::ExtractOps {
 public:
  void Step() override {
    if (++steps_ == kill_at_) ::raise(SIGKILL);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (++renames_ == fail_rename_) return ENOSPC;
    return ExtractOps::Rename(from, to);
  }
  long steps() const { return steps_; }

 private:
  long kill_at_ = from_env("UNZLIB_KILL_AT");
  long fail_rename_ = from_env("UNZLIB_FAIL_RENAME");
  long steps_ = 0;
  long renames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  FaultyOps ops;
  const int rc = unzlib::Main(argc, argv, ops);
  if (const char* file = std::getenv("UNZLIB_STEPS")) std::ofstream(file) << ops.steps() << "\n";
  return rc;
}
