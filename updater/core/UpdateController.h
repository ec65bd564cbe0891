#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "updater/core/FileHelpers.h"
#include "updater/core/HttpDownloader.h"
#include "updater/core/StartUp.h"
#include "updater/core/UpdateList.h"
#include "updater/core/UpdaterLimits.h"

namespace updater {

// Which step the one-shot timer runs next. The ordinals are those the
// update's log and tests speak of.
enum TUpdateStat { dsNone = 0, dsNeedUp, dsDownLoad, dsReadyUp, dsUpdate, dsFinshed, dsFaild };

enum class UpdateButton { Now, Next, Hide };

// Of three things kept per button, the one of `which`.
template <class T>
T& ByButton(UpdateButton which, T& now, T& next, T& hide) {
  return which == UpdateButton::Now ? now : which == UpdateButton::Next ? next : hide;
}

// What the update steps need from the window. The controller calls it on
// the window's thread only.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetDesc(const std::string& text) = 0;
  virtual void SetFigure(const std::string& text) = 0;
  // The bar in bytes (or percent); the view scales it to what it can show.
  virtual void SetBar(int64_t position, int64_t maximum) = 0;
  virtual void SetButtonVisible(UpdateButton button, bool visible) = 0;
  virtual void SetButtonCaption(UpdateButton button, const std::string& text) = 0;
  // Shows the window, brings it to the foreground and to the front.
  virtual void ShowAndRaise() = 0;
  // "后台处理": out of the way while the update goes on (reachable again).
  virtual void HideWindow() = 0;
  // The update now waits for the user, who reaches the window from the
  // tray; a view without a tray must make the window reachable itself.
  virtual void AwaitUser() = 0;
  virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
  // Runs OnTimer() once, soon, from the event loop.
  virtual void StartTimer() = 0;
  // Closes the window; the controller has allowed it (CanClose()).
  virtual void Close() = 0;
  // Lets pending window events run.
  virtual void ProcessMessages() = 0;
};

// A view without a window: shows nothing, answers every question "no",
// starts no timer (the steps that need none: the start-up's finishing of a
// placement cut short; tests override what they watch).
class QuietUpdateView : public UpdateView {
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
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void StartTimer() override {}
  void Close() override {}
  void ProcessMessages() override {}
};

// Waits that long; the window keeps painting meanwhile.
using Sleeper = std::function<void(int64_t ms)>;

// The update steps behind the update window: check, download, install, and
// the buttons. Free of any toolkit; the window forwards its events here.
class UpdateController {
 public:
  struct Options {
    UpdaterLimits limits = UpdaterLimits::current();
    Sleeper sleeper;
    FileOps* file_ops = nullptr;          // the real file operations when null
    std::filesystem::path archiver_path;  // the program folder when empty
  };

  UpdateController(const UpdateContext& context, UpdateView& view, Options options);
  ~UpdateController();
  UpdateController(const UpdateController&) = delete;
  UpdateController& operator=(const UpdateController&) = delete;

  // The creation steps: false when the lists are of the same version and
  // there is no event loop to run.
  bool Create();

  void OnTimer();
  void OnNowClick();
  void OnNextClick();
  void OnHideClick();
  // Whether a close from the system (title bar, keys) is accepted now.
  bool CanClose() const { return close_; }

  // Puts in place what a run cut short while installing left staged (the
  // mark of that run in the update folder), without asking: true when the
  // installation is then of the new version.
  bool ResumePlacement();

  // The steps, public for the tests.
  void CheckFiles();
  void DownLoadFiles();
  bool DownLoadOneFile(const std::string& address, const std::filesystem::path& target, int64_t size);
  void DoUpdate();
  void SetUpStat(TUpdateStat state);

  void OnCopyProgress(uint8_t kind, int64_t value);
  static std::string GetSizeStr(int64_t size);

  TUpdateStat state() const { return state_; }
  int faild_count() const { return faild_count_; }
  const std::filesystem::path& update_folder() const { return update_folder_; }
  const std::filesystem::path& download_list() const { return download_list_file_; }
  const std::filesystem::path& local_list() const { return local_list_file_; }
  const std::filesystem::path& log_file() const { return log_file_; }

 private:
  struct Button {
    bool visible = false;
    int tag = 0;
    std::string caption;
  };

  // The update folder and the list files; false when the list address names no list.
  bool SetUpFiles();
  void WriteLog(const std::string& text) const;
  void ShowDesc(const std::string& text);
  void ShowProgress(const std::string& text, int64_t position);
  void SetBar(int64_t position, int64_t maximum);
  void ShowButton(UpdateButton which, bool visible);
  void SetCaption(UpdateButton which, const std::string& text);
  Button& button(UpdateButton which);
  void Sleep(int64_t ms);
  void CloseWindow();
  // Every list the steps save goes through the file operations.
  bool SaveList(const UpdateList& list, const std::filesystem::path& file);
  // Whether the copy staged at `file` has the item's size and MD5 (case
  // ignored); `why` says what differed.
  bool StagedCopyMatches(const UpdateItem& item, const std::filesystem::path& file, std::string& why) const;
  enum class ItemEnd { Done, Failed, Leave };
  // One item of the install; Leave ends the loop without logging `message`.
  ItemEnd InstallItem(const UpdateItem& item, const std::filesystem::path& staged, std::string& message);
  IdleHook Idle();

  UpdateContext context_;
  UpdateView& view_;
  Options options_;
  std::unique_ptr<HttpDownloader> http_;

  std::filesystem::path update_folder_;
  std::filesystem::path log_file_;
  std::filesystem::path download_list_file_;
  std::filesystem::path local_list_file_;
  std::filesystem::path new_list_file_;
  std::filesystem::path placing_mark_file_;

  UpdateList local_list_ = NewConfig();
  UpdateList new_list_ = NewConfig();
  UpdateList download_list_ = NewConfig();

  TUpdateStat state_ = dsNone;
  bool close_ = false;
  bool down_ok_ = false;
  bool update_ok_ = false;
  int faild_count_ = 0;
  int64_t bar_position_ = 0;
  int64_t bar_maximum_ = 100;
  Button now_{false, 0, "现在升级"};
  Button next_{false, 0, "下次启动升级"};
  Button hide_{true, 0, "后台处理"};
};

// At every start, before the version check: finishes the install of a run
// that was cut short while it put files in place, so that the client never
// starts from a mix of two versions. True when there was one and it is done.
bool FinishCutPlacement(const UpdateContext& context, const UpdaterLimits& limits = UpdaterLimits::current());

}  // namespace updater
