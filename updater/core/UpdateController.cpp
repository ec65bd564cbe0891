/*
 * Brings an installed client up to a newer file list: compares versions, works out per item what
 * must be fetched, downloads into the Update folder and puts the staged files in place. Create
 * starts the work; from then on state_ drives it. A timer tick runs the step for the current
 * state, and that step sets the next state and either starts the timer again, waits for a button
 * or closes the window. The work list in DownLoad.dat links the steps, and downloading and placing
 * both load it afresh. A mark file spans the placement, so that a later start can finish one that
 * was cut short.
 */
#include "updater/core/UpdateController.h"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <fstream>

#include "platform/Folders.h"
#include "updater/core/ArchiverComponent.h"
#include "updater/core/ItemPath.h"
#include "updater/core/Processes.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Two decimals with thousands separators, the same in every locale.
std::string two_decimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string s = buf;
  const size_t dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for "1024" that is
    // at i = 1, with three left, giving "1,024".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  return grouped + s.substr(dot);
}

std::string decimal(int64_t v) { return std::to_string(v); }

bool present(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link with a missing target still counts as present.
  return fs::exists(fs::symlink_status(p, ec));
}

// Lies in the update folder while files are being put in place: a run cut
// short then has left the installation part old, part new.
constexpr const char* kPlacingMark = "Placing.dat";

}  // namespace

// StartUp calls this before it reads the pid argument, so context.pid is still 0 there and
// DoUpdate goes straight to placing files without ending the client.
bool FinishCutPlacement(const UpdateContext& context, const UpdaterLimits& limits) {
  if (!present(context.install_folder / "Update" / kPlacingMark)) return false;
  QuietUpdateView view;
  UpdateController::Options options;
  options.limits = limits;
  UpdateController controller(context, view, options);
  return controller.ResumePlacement();
}

UpdateController::UpdateController(const UpdateContext& context, UpdateView& view, Options options)
    : context_(context), view_(view), options_(std::move(options)) {}

UpdateController::~UpdateController() = default;

// Handed to the downloader, the installer and the unpacker, so that the window can go on handling
// messages during long steps.
IdleHook UpdateController::Idle() {
  return [this] { view_.ProcessMessages(); };
}

void UpdateController::WriteLog(const std::string& text) const { updater::WriteLog(log_file_, text); }

void UpdateController::ShowDesc(const std::string& text) {
  view_.SetDesc(text);
  view_.ProcessMessages();
}

void UpdateController::ShowProgress(const std::string& text, int64_t position) {
  view_.SetFigure(text);
  SetBar(position, bar_maximum_);
  view_.ProcessMessages();
}

// Keeps a copy of both figures, because callers that change only the position pass bar_maximum_
// back in, and the download handler reads it to show the total.
void UpdateController::SetBar(int64_t position, int64_t maximum) {
  bar_maximum_ = maximum;
  bar_position_ = position;
  view_.SetBar(position, maximum);
}

UpdateController::Button& UpdateController::button(UpdateButton which) {
  return ByButton(which, now_, next_, hide_);
}

void UpdateController::ShowButton(UpdateButton which, bool visible) {
  button(which).visible = visible;
  view_.SetButtonVisible(which, visible);
}

void UpdateController::SetCaption(UpdateButton which, const std::string& text) {
  button(which).caption = text;
  view_.SetButtonCaption(which, text);
}

void UpdateController::Sleep(int64_t ms) {
  // Without a sleeper the waits between steps take no time.
  if (options_.sleeper) options_.sleeper(ms);
}

bool UpdateController::SaveList(const UpdateList& list, const fs::path& file) {
  FileOps real;
  return (options_.file_ops ? *options_.file_ops : real).SaveList(file, list.Text());
}

void UpdateController::CloseWindow() {
  close_ = true;
  view_.Close();
}

// The limits are strict, so an exact unit stays in the smaller one: 1024 gives "1024B", 1536 gives
// "1.50KB" and 1048576 gives "1,024.00KB".
std::string UpdateController::GetSizeStr(int64_t size) {
  if (size > 1073741824) return two_decimals(double(size) / 1073741824.0) + "GB";
  if (size > 1048576) return two_decimals(double(size) / 1048576.0) + "MB";
  if (size > 1024) return two_decimals(double(size) / 1024.0) + "KB";
  return decimal(size) + "B";
}

// Kind 0 carries the total and starts the bar at 0, kind 1 carries the position reached, and other
// kinds fill the bar.
void UpdateController::OnCopyProgress(uint8_t kind, int64_t value) {
  if (kind == 0) {
    SetBar(0, value);
  } else if (kind == 1) {
    SetBar(value, bar_maximum_);
  } else {
    SetBar(bar_maximum_, bar_maximum_);
  }
  view_.SetFigure("");
}

// False means that there is nothing to run: the list address has no usable name, or both lists
// have the same version. In that case no timer is started. On true, CheckFiles has already started
// the timer or is waiting for the user.
bool UpdateController::Create() {
  // 1
  view_.SetCaption(context_.app_name + "-升级");
  state_ = dsNone;
  ShowButton(UpdateButton::Now, false);
  ShowButton(UpdateButton::Next, false);
  faild_count_ = 0;
  // 2-3
  if (!SetUpFiles()) return false;
  local_list_ = LoadConfig(local_list_file_);
  new_list_ = LoadConfig(new_list_file_);
  http_ = std::make_unique<HttpDownloader>(options_.limits);
  http_->SetIdleHook(Idle());
  http_->SetOnWorkBegin([this](WorkMode mode, int64_t expected) {
    // The expected size becomes the bar's maximum, which the next handler uses as the total; while
    // that is 0 no figure is shown.
    if (mode == WorkMode::Read) SetBar(bar_position_, expected);
  });
  http_->SetOnWork([this](WorkMode mode, int64_t count) {
    if (mode == WorkMode::Read && bar_maximum_ > 0) {
      ShowProgress(GetSizeStr(count) + "/" + GetSizeStr(bar_maximum_), count);
    }
  });
  // 4
  if (local_list_.version() == new_list_.version()) return false;
  WriteLog("检查到有新版本 " + decimal(new_list_.version()) + "数据");
  CheckFiles();
  return true;
}

// Sets the paths the other steps work with, so it must run before a list is loaded or a log line
// written. An address ending in "/Files.dat" gives "Files.dat" for the installed list and
// "NewFiles.dat" for the new one, both in the install folder.
bool UpdateController::SetUpFiles() {
  update_folder_ = context_.install_folder / "Update";
  std::error_code ec;
  fs::create_directories(update_folder_, ec);
  log_file_ = update_folder_ / ("UpdateLog_" + LocalTimeText("%y-%m-%d") + ".log");
  download_list_file_ = update_folder_ / "DownLoad.dat";
  placing_mark_file_ = update_folder_ / kPlacingMark;
  const auto name = ListName(context_.list_address);
  if (!name) return false;
  local_list_file_ = context_.install_folder / *name;
  new_list_file_ = context_.install_folder / ("New" + *name);
  return true;
}

bool UpdateController::ResumePlacement() {
  if (!SetUpFiles()) return false;
  // Cut after the work list went: everything was in place already.
  if (!present(download_list_file_)) return DeleteLocalFile(placing_mark_file_);
  WriteLog("继续上次未完成的升级");
  // Goes straight to placing, without CheckFiles or a download: DoUpdate loads the work list from
  // disk and takes the items marked there as fetched.
  DoUpdate();
  return state_ == dsFinshed;
}

// Gives each item two flags: FileDown, it has to be installed, and FinishDown, its staged copy is
// ready. An item is current when the local list has the same MD5 or the installed file does.
// Otherwise a staged copy with the right MD5 and size is kept, and a wrong one is deleted to be
// fetched again. The state ends as dsNone when no item needs work, dsReadyUp when all the needed
// copies are staged, and dsNeedUp when at least one is missing.
void UpdateController::CheckFiles() {
  const std::string v = decimal(new_list_.version());
  ShowDesc("正在检查更新数据，请等待......");
  WriteLog("正在检查新版本 " + v + "数据！请等待......");
  const UpdateItems items = new_list_.items();
  const UpdateItems local_items = local_list_.items();
  for (size_t i = 0; i < items.Count(); ++i) {
    UpdateItem item = items.Get(i);
    item.SetFileDown(true);
    item.SetFinishDown(false);
    const UpdateItem local = FindConfigItem(local_items, item);
    const std::string md5 = item.FileMd5Value();
    // An item missing from the local list compares as empty text, so one with an MD5 goes on to
    // the file checks.
    if ((local ? local.FileMd5Value() : std::string()) == md5) {
      item.SetFileDown(false);
      item.SetFinishDown(false);
      continue;
    }
    const auto installed = ItemPath(context_.install_folder, item.LocalRelavivePath(), item.FileName());
    if (installed && GetFileMD5(*installed) == md5) {
      item.SetFileDown(false);
      item.SetFinishDown(false);
      continue;
    }
    item.SetFileDown(true);
    const auto staged = ItemPath(update_folder_, item.LocalRelavivePath(), item.FileName());
    if (!staged) {
      SetUpStat(dsNeedUp);
      continue;
    }
    if (GetFileMD5(*staged) != md5) {
      SetUpStat(dsNeedUp);
      DeleteLocalFile(*staged);
      continue;
    }
    if (item.FileSize() < 0 || GetLocalFileSize(*staged) != item.FileSize()) {
      DeleteLocalFile(*staged);
      SetUpStat(dsNeedUp);
      continue;
    }
    item.SetFinishDown(true);
    // One item to fetch outweighs those already staged: ready, missing, ready ends as dsNeedUp.
    if (state_ != dsNeedUp) state_ = dsReadyUp;
  }
  SaveList(new_list_, download_list_file_);
  download_list_ = LoadConfig(download_list_file_);
  WriteLog("新版本 " + v + "数据检查完毕！");

  if (state_ == dsReadyUp) {
    ShowDesc("检查到有更新数据，请选择升级方式！");
    WriteLog("准备更新版本 " + v + "数据！");
    if (!context_.automatic) {
      // SetUpStat shows a button only when its tag is 1, so the tags must be set before it is
      // called below.
      now_.tag = 1;
      next_.tag = 1;
    }
    SetUpStat(dsReadyUp);
    if (context_.automatic) {
      view_.StartTimer();
    } else {
      view_.AwaitUser();
    }
    return;
  }
  if (state_ == dsNeedUp) WriteLog("准备下载新版本 " + v + "数据！");
  if (state_ == dsNone) WriteLog("当前文件都是最新的，不需要下载");
  // Both states left here go on by timer: dsNeedUp downloads, dsNone saves the list and closes.
  down_ok_ = true;
  view_.StartTimer();
}

// Runs one step for the current state. dsDownLoad is met here only after the second failed pass,
// since a good pass moves on to dsReadyUp. dsUpdate and dsFaild do nothing, so after a failed
// update the window stays until the user closes it.
void UpdateController::OnTimer() {
  switch (state_) {
    case dsNone:
      // Nothing had to be installed, but the new list must still become the local one: Create
      // compares the two versions and would otherwise find an update again at the next start.
      SaveList(download_list_, local_list_file_);
      DeleteLocalFile(download_list_file_);
      CloseWindow();
      break;
    case dsNeedUp:
      DownLoadFiles();
      break;
    case dsDownLoad:
      SetCaption(UpdateButton::Hide, "退出");
      view_.ShowAndRaise();
      view_.ProcessMessages();
      close_ = true;
      Sleep(options_.limits.download_wait_ms);
      CloseWindow();
      break;
    case dsReadyUp:
      DoUpdate();
      break;
    case dsFinshed:
      ShowDesc("数据更新完毕！重新启动程序生效");
      close_ = true;
      Sleep(options_.limits.install_wait_ms);
      CloseWindow();
      break;
    case dsUpdate:
    case dsFaild:
      break;
  }
}

// Size is compared first, as it is cheaper than hashing the file. A FileSize of 0 or less skips
// the size test and an empty MD5 skips the hash test. `why` is set only on a mismatch, for the log
// line in DownLoadFiles.
bool UpdateController::StagedCopyMatches(const UpdateItem& item, const fs::path& file, std::string& why) const {
  const int64_t size = item.FileSize();
  if (size > 0) {
    const int64_t got = GetLocalFileSize(file);
    if (got != size) {
      why = "大小 " + decimal(got) + "，应为 " + decimal(size);
      return false;
    }
  }
  const std::string md5 = item.FileMd5Value();
  if (!md5.empty()) {
    const std::string got = GetFileMD5(file);
    if (got != upper(md5)) {
      why = "MD5 " + got + "，应为 " + upper(md5);
      return false;
    }
  }
  return true;
}

// Makes one pass over the work list and, if an item failed, calls itself once more. Finished items
// are saved with FinishDown set, so the second pass takes only the rest: if A succeeds and B
// fails, faild_count_ becomes 1 and only B is tried again; if B fails again the count is 2, the
// state stays dsDownLoad and the timer leads to the closing step.
void UpdateController::DownLoadFiles() {
  // 1
  down_ok_ = true;
  SetUpStat(dsDownLoad);
  view_.SetFigure("");
  SetBar(0, bar_maximum_);
  ShowDesc("");
  download_list_ = LoadConfig(download_list_file_);
  // 2
  const UpdateItems items = download_list_.items();
  for (size_t i = 0; i < items.Count(); ++i) {
    UpdateItem item = items.Get(i);
    if (!item.FileDown() || item.FinishDown()) continue;
    ShowDesc("");
    view_.SetFigure("");
    SetBar(0, bar_maximum_);
    const std::string name = item.FileName();
    ShowDesc(name);
    // Lets SetUpStat show both buttons once the downloads are complete.
    now_.tag = 1;
    next_.tag = 1;
    std::string why;
    const auto staged = ItemPath(update_folder_, item.LocalRelavivePath(), name, &why);
    bool ok = false;
    if (staged) {
      std::error_code ec;
      fs::create_directories(staged->parent_path(), ec);
    }
    item.SetFileDown(true);
    WriteLog("正在下载文件 " + name);
    if (staged && DownLoadOneFile(item.DolwnLoadUrl(), *staged, item.FileSize())) {
      // A copy that does not match its list entry is never installed.
      ok = StagedCopyMatches(item, *staged, why);
      if (!ok) DeleteLocalFile(*staged);
    }
    if (ok) {
      WriteLog("文件 " + name + "下载成功！");
      item.SetFinishDown(true);
      SaveList(download_list_, download_list_file_);
    } else {
      WriteLog("文件 " + name + "下载失败！");
      if (!why.empty()) WriteLog("文件 " + name + "：" + why);
      down_ok_ = false;
      ShowProgress(GetSizeStr(item.FileSize()) + "/" + GetSizeStr(item.FileSize()), item.FileSize());
    }
  }
  // 3
  SaveList(download_list_, download_list_file_);
  // 4
  if (down_ok_) {
    Sleep(options_.limits.download_wait_ms);
    SetBar(bar_maximum_, bar_maximum_);
    SetUpStat(dsReadyUp);
    // With no button to press, or in automatic mode, the timer leads to DoUpdate. Otherwise
    // OnNowClick has to start it.
    if (!now_.visible || context_.automatic) {
      view_.StartTimer();
    } else {
      view_.AwaitUser();
    }
    return;
  }
  // 5
  ++faild_count_;
  if (faild_count_ > 1) {
    WriteLog("下载文件失败！请查看错误日志提示!");
    ShowDesc("文件下载失败！请查看错误日志提示，升级程序退出");
    view_.StartTimer();
    return;
  }
  DownLoadFiles();
}

bool UpdateController::DownLoadOneFile(const std::string& address, const fs::path& target, int64_t size) {
  try {
    http_->SetDownUrl(address);
    http_->SetDestFilename(target);
    http_->SetFileSize(size);
    // A size of 0 or less means that the list gives none to check against.
    http_->SetCheckSize(size > 0);
    http_->SetBreakpoint(true);
    http_->SetReadTimeout(options_.limits.read_timeout_ms);
    http_->SetLogFileName(log_file_);
    return http_->GetFile(target);
  } catch (const std::exception&) {
    // An exception counts as a failed file, so the pass goes on with the next item and this one
    // gets its second try.
    return false;
  }
}

// Puts one staged file in place, or unpacks it into the item's folder when it is a .rar or .zip. A
// Failed result brings a message that DoUpdate logs and shows; Leave is for an archive that did
// not unpack, which is logged here, so DoUpdate only shows its message.
UpdateController::ItemEnd UpdateController::InstallItem(const UpdateItem& item, const fs::path& staged, std::string& message) {
  const std::string name = item.FileName();
  const auto target = ItemPath(context_.install_folder, item.LocalRelavivePath(), name);
  if (!target) {
    message = "升级“" + name + "”失败！";
    return ItemEnd::Failed;
  }
  const fs::path folder = target->parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Lower case, so that "Data.ZIP" is unpacked as well.
  const std::string ext = lower(fs::path(name).extension().string());
  if (ext != ".rar" && ext != ".zip") {
    const auto result = InstallFile(
        staged, *target, item.FileSize(), item.FileMd5Value(), context_.temp_folder,
        [this](uint8_t kind, int64_t value) { OnCopyProgress(kind, value); }, options_.file_ops, Idle());
    if (result == InstallResult::CopyFailed) {
      message = "升级“" + name + "”失败！";
      return ItemEnd::Failed;
    }
    if (result == InstallResult::NotReplaceable) {
      message = "删除本地文件失败，升级“" + name + "”失败！";
      return ItemEnd::Failed;
    }
    return ItemEnd::Done;
  }
  ArchiverComponent archiver(options_.limits);
  if (!options_.archiver_path.empty()) archiver.ZLibPath = options_.archiver_path;
  archiver.CompressLevel = 3;
  archiver.UserZlib32 = true;
  archiver.RARFileName = staged.string();
  archiver.UnPath = folder.string();
  archiver.Password.clear();
  archiver.SetIdleHook(Idle());
  archiver.SetOnBegin([this](ArchiverComponent&, const std::string&) { SetBar(0, 100); });
  archiver.SetOnCompressing([this](ArchiverComponent&, int percent) {
    // OnBegin has set the maximum to 100, so the percentage is itself the position.
    SetBar(percent, bar_maximum_);
    view_.SetFigure("");
  });
  if (!archiver.UNCompress()) {
    message = "解压缩失败：" + archiver.GetlastError();
    WriteLog("解压缩文件“" + folder.string() + "”失败！");
    return ItemEnd::Leave;
  }
  return ItemEnd::Done;
}

// Ends the client if a pid was given, then places the staged items until one fails. It may return
// early to ask the user; the state is then still dsReadyUp, so the next timer tick starts it again
// from the top.
void UpdateController::DoUpdate() {
  // 1
  update_ok_ = true;
  view_.ProcessMessages();
  // 2
  if (context_.pid != 0) {
    ShowDesc("正在结束程序！");
    KillProcessByName(context_.client_path, pid_t(context_.pid));
    Sleep(options_.limits.install_wait_ms);
    if (!FindProcessPath(context_.client_path, 0).empty()) {
      ShowDesc("程序 ”" + context_.client_path.filename().string() + "“在运行, 是否强制结束程序进行升级？");
      // The caption records whether the user has agreed. On the first run it is changed and the
      // step waits; pressing the button makes OnNowClick start the timer, and the second run finds
      // the new caption and falls through to ending every process of the client.
      if (now_.caption != "强制结束升级") {
        SetCaption(UpdateButton::Now, "强制结束升级");
        ShowButton(UpdateButton::Now, true);
        ShowButton(UpdateButton::Next, true);
        view_.AwaitUser();
        return;
      }
    }
    ShowDesc("正在结束相关程序！");
    KillProcessByName(context_.client_path, 0);
    Sleep(options_.limits.install_wait_ms);
  }
  // 3
  SetUpStat(dsUpdate);
  ShowDesc("现在开始升级程序");
  WriteLog("正在升级数据！");
  download_list_ = LoadConfig(download_list_file_);
  const std::string v = decimal(download_list_.version());
  // From the first file put in place until the list is saved the
  // installation is a mix; the mark lets the next start finish it.
  if (!present(placing_mark_file_)) std::ofstream(placing_mark_file_, std::ios::binary);
  // 4
  std::string message;
  const UpdateItems items = download_list_.items();
  for (size_t i = 0; i < items.Count() && update_ok_; ++i) {
    const UpdateItem item = items.Get(i);
    message.clear();
    // Only items that need installing and have a checked copy are taken; current ones have both
    // flags false.
    if (!item.FileDown() || !item.FinishDown()) continue;
    const auto staged = ItemPath(update_folder_, item.LocalRelavivePath(), item.FileName());
    // An absent copy is passed over and does not fail the update.
    if (!staged || !present(*staged)) continue;
    const std::string name = item.FileName();
    ShowDesc("正在升级 " + name);
    WriteLog("正在升级 " + name);
    ItemEnd end = ItemEnd::Done;
    try {
      end = InstallItem(item, *staged, message);
    } catch (const std::exception&) {
      message = "处理“" + name + "”数据失败！";
      update_ok_ = false;
      // Leaves before the log call below, so this message is only shown, by the failure branch
      // after the loop.
      break;
    }
    if (end == ItemEnd::Leave) {
      // The archive's failure is in its own log line; the message is shown.
      update_ok_ = false;
      break;
    }
    if (end == ItemEnd::Failed) update_ok_ = false;
    if (message.empty()) message = "升级 " + name + "成功！";
    WriteLog(message);
  }
  if (update_ok_) {
    // 5
    SaveList(download_list_, local_list_file_);
    ShowDesc("正在删除临时数据 ");
    // The order matters if the run is cut here. The local list is already saved; while the work
    // list exists the next start repeats the placement, and once only the mark is left
    // ResumePlacement just removes it. With the mark deleted first, a cut would leave a work list
    // that no start resumes.
    DeleteLocalFile(download_list_file_);
    DeleteLocalFile(placing_mark_file_);
    SetBar(bar_maximum_, bar_maximum_);
    ShowDesc("升级完毕！点击 “确定” 重新启动程序。");
    WriteLog("升级新版本" + v + "数据成功！");
    SetUpStat(dsFinshed);
  } else {
    // 6
    ShowDesc(message);
    // The work list and the mark stay on disk, so FinishCutPlacement tries the placement again at
    // the next start.
    SetUpStat(dsFaild);
    WriteLog("升级新版本" + v + "数据失败！");
  }
  // 7
  view_.StartTimer();
}

// Changes the state together with what the window shows for it. Only dsReadyUp can show the Now
// and Next buttons, each by its tag; the other states hide them. It does not start the timer: the
// caller decides whether the next step runs by itself or waits for the user.
void UpdateController::SetUpStat(TUpdateStat state) {
  state_ = state;
  if (state == dsReadyUp) {
    ShowButton(UpdateButton::Now, now_.tag == 1);
    ShowButton(UpdateButton::Next, next_.tag == 1);
    view_.SetFigure("");
    SetBar(0, bar_maximum_);
    ShowDesc("数据下载完毕，请选择升级方式！");
  } else {
    ShowButton(UpdateButton::Now, false);
    ShowButton(UpdateButton::Next, false);
    if (state == dsUpdate) view_.ProcessMessages();
  }
  if (state == dsFinshed) {
    SetCaption(UpdateButton::Hide, "确定");
    view_.ShowAndRaise();
  } else if (state == dsFaild) {
    SetCaption(UpdateButton::Hide, "退出");
    view_.ShowAndRaise();
  }
}

// The caption decides what the button does, so the texts set in SetUpStat and OnTimer must match
// these exactly. "确定" starts the timer, whose dsFinshed step closes the window after its wait;
// "退出" closes it at once.
void UpdateController::OnHideClick() {
  if (hide_.caption == "后台处理") {
    view_.HideWindow();
  } else if (hide_.caption == "确定") {
    view_.StartTimer();
  } else if (hide_.caption == "退出") {
    CloseWindow();
  }
}

void UpdateController::OnNextClick() { CloseWindow(); }

void UpdateController::OnNowClick() {
  if (state_ != dsReadyUp) return;
  // Another caption means that the user has already agreed to end the client, so there is no
  // second question.
  if (now_.caption != "现在升级") {
    view_.StartTimer();
    return;
  }
  if (FindProcessPath(context_.client_path, pid_t(context_.pid)).empty()) {
    view_.StartTimer();
    return;
  }
  if (view_.AskYesNo("升级提示", "发现程序在运行, 是否强制结束升级？")) {
    // DoUpdate looks for this caption and, finding it, ends the client without asking again.
    // Answering no changes nothing, and the button can be pressed again.
    SetCaption(UpdateButton::Now, "强制结束升级");
    view_.StartTimer();
  }
}

}  // namespace updater
