// killpoint K NAME CLIENT_PATH LIST_URL FLAG AUTOMATIC [PID]
// Runs the same start-up and update steps as `update`, without a window,
// and ends itself with SIGKILL at file operation K (a copy half written,
// before and after every copy, sync and rename of the install, and a list
// save with its temporary file half written). K = 0 runs to the end and
// prints one line per operation it passed, saying its kind: "copy",
// "sync", "rename" or "save <list file name>". A step that fails or is
// refused ends the run as a window would wait: the timer is not started.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/AtomicFile.h"
#include "updater/core/StartUp.h"
#include "updater/core/UpdateController.h"

namespace {

namespace fs = std::filesystem;
using namespace updater;

class KillingOps : public FileOps {
 public:
  explicit KillingOps(long k) : k_(k) {}
  bool Copy(const fs::path& from, const fs::path& to, const CopyProgress& progress, const IdleHook& idle) override {
    Point("copy");
    if (Reached("copy")) {
      // The first block written, the rest never.
      std::ifstream in(from, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
      ::raise(SIGKILL);
    }
    const bool ok = FileOps::Copy(from, to, progress, idle);
    Point("copy");
    return ok;
  }
  bool Sync(const fs::path& file) override {
    const bool ok = FileOps::Sync(file);
    Point("sync");
    return ok;
  }
  int Rename(const fs::path& from, const fs::path& to) override {
    Point("rename");
    const int rc = FileOps::Rename(from, to);
    Point("rename");
    return rc;
  }
  bool SaveList(const fs::path& file, std::string_view text) override {
    if (!Reached("save " + file.filename().string())) return FileOps::SaveList(file, text);
    // The temporary file half written, the rename never done.
    WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0644,
                    [&](const fs::path& temporary) {
                      ::truncate(temporary.c_str(), off_t(text.size() / 2));
                      ::raise(SIGKILL);
                    });
    return false;
  }
  const std::vector<std::string>& kinds() const { return kinds_; }

 private:
  // Counts one operation; true when it is the one to end at.
  bool Reached(const std::string& kind) {
    kinds_.push_back(kind);
    return long(kinds_.size()) == k_;
  }
  void Point(const std::string& kind) {
    if (Reached(kind)) ::raise(SIGKILL);
  }
  long k_;
  std::vector<std::string> kinds_;
};

class HeadlessView : public QuietUpdateView {
 public:
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void StartTimer() override { timer = true; }
  void Close() override { closed = true; }
  bool timer = false;
  bool closed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const long k = std::strtol(argv[1], nullptr, 10);
  std::vector<std::string> args = {argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  std::error_code ec;
  const auto context = StartUp(args, fs::read_symlink("/proc/self/exe", ec));
  if (!context) return 0;
  KillingOps ops(k);
  if (context->update_listed) {
    HeadlessView view;
    UpdateController::Options options;
    options.file_ops = &ops;
    UpdateController controller(*context, view, options);
    if (controller.Create()) {
      while (view.timer && !view.closed) {
        view.timer = false;
        controller.OnTimer();
      }
    }
  }
  Finish(*context);
  if (k == 0)
    for (const auto& kind : ops.kinds()) std::printf("%s\n", kind.c_str());
  return 0;
}
