// killpoint K NAME CLIENT_PATH LIST_URL FLAG AUTOMATIC [PID]
// Runs the same start-up and update steps as `update`, without a window,
// and ends itself with SIGKILL at file operation K of the install (a copy
// half written, before and after every copy, sync and rename). K = 0 runs
// to the end and prints the number of operations it passed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "updater/core/StartUp.h"
#include "updater/core/UpdateController.h"

namespace {

namespace fs = std::filesystem;
using namespace updater;

class KillingOps : public FileOps {
 public:
  explicit KillingOps(long k) : k_(k) {}
  bool Copy(const fs::path& from, const fs::path& to, const CopyProgress& progress, const IdleHook& idle) override {
    Point();
    if (++count_ == k_) {
      // The first block written, the rest never.
      std::ifstream in(from, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
      ::raise(SIGKILL);
    }
    const bool ok = FileOps::Copy(from, to, progress, idle);
    Point();
    return ok;
  }
  bool Sync(const fs::path& file) override {
    const bool ok = FileOps::Sync(file);
    Point();
    return ok;
  }
  int Rename(const fs::path& from, const fs::path& to) override {
    Point();
    const int rc = FileOps::Rename(from, to);
    Point();
    return rc;
  }
  long count() const { return count_; }

 private:
  void Point() {
    if (++count_ == k_) ::raise(SIGKILL);
  }
  long k_;
  long count_ = 0;
};

class HeadlessView : public UpdateView {
 public:
  void SetCaption(const std::string&) override {}
  void SetDesc(const std::string&) override {}
  void SetFigure(const std::string&) override {}
  void SetBar(int64_t, int64_t) override {}
  void SetButtonVisible(UpdateButton, bool) override {}
  void SetButtonCaption(UpdateButton, const std::string&) override {}
  void ShowAndRaise() override {}
  void HideWindow() override {}
  void AwaitUser() override {}
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void StartTimer() override { timer = true; }
  void Close() override { closed = true; }
  void ProcessMessages() override {}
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
  if (k == 0) std::printf("%ld\n", ops.count());
  return 0;
}
