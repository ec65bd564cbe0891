#pragma once

// The hall's six small windows: line choice, room password, disclaimer,
// exit, the entering-room tip and the system message pop-up. The hall makes
// each once and reuses it (the exit dialog is made for each use). Their
// rules are in ShellDialogRules.

#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/shell/ShellDialogRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace common {
class TUserConfigManager;
}

namespace client {

class TPNGButton;

// "线路选择".
class NetSetDialog final : public QDialog {
 public:
  explicit NetSetDialog(QWidget* parent = nullptr);
  // Once, when the hall makes it: the label from the engine's own line.
  void SetOwnLine(uint8_t own_line);
  // Checks the current line's box and asks; the chosen line on OK.
  std::optional<uint8_t> Ask(uint8_t current_line);
  // The line of the first checked box (what OK answers).
  std::optional<uint8_t> Chosen() const;

  // "网络优化": the network clean-up tool from the program folder.
  static bool StartNetworkTool();

  QLabel* lblNet() const { return lblNet_; }
  QRadioButton* box(int line) const { return boxes_[static_cast<size_t>(line)]; }
  QLabel* lnkOptimize() const { return lnkOptimize_; }

 private:
  QLabel* lblNet_;
  std::array<QRadioButton*, 4> boxes_{};
  QLabel* lnkOptimize_;
};

// "提示": a room's password.
class RoomPassDialog final : public QDialog {
 public:
  explicit RoomPassDialog(QWidget* parent = nullptr);
  // The trimmed password on OK (the edit is cleared), empty on Cancel.
  std::optional<std::u16string> Ask();
  QLineEdit* edtPass() const { return edtPass_; }

 private:
  QLineEdit* edtPass_;
};

// "免责声明": a tool window that closes when it loses activation.
class DeclareDialog final : public QWidget {
 public:
  explicit DeclareDialog(QWidget* parent = nullptr);
  QLabel* label(int i) const { return labels_[static_cast<size_t>(i)]; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::array<QLabel*, 3> labels_{};
};

// "是否退出平台". Made for each use. Esc closes with no state.
class ExitDialog final : public QDialog {
 public:
  ExitDialog(common::TUserConfigManager* store, uint32_t user_id, QWidget* parent = nullptr);
  ExitState State() const { return state_; }
  // The picture buttons' work: the state, remembered when the box is checked.
  void Choose(ExitState state);

  TPNGButton* btnRestart() const { return btnRestart_; }
  TPNGButton* btnExit() const { return btnExit_; }
  QCheckBox* cbNoAsk() const { return cbNoAsk_; }

 private:
  common::TUserConfigManager* store_;
  uint32_t user_id_;
  ExitState state_ = ExitState::None;
  TPNGButton* btnRestart_;
  TPNGButton* btnExit_;
  QCheckBox* cbNoAsk_;
};

// "正在连接房间。。。" with a turning picture while a room is being entered.
class LoginRoomTip final : public QWidget {
 public:
  explicit LoginRoomTip(QWidget* parent = nullptr);
  bool Animating() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Spinner;
  Spinner* img1_;
};

// "系统消息": a pop-up at the bottom right that counts down and closes.
class SysMessageWindow final : public QWidget {
 public:
  explicit SysMessageWindow(QWidget* parent = nullptr);
  void ShowMessage(const QString& text);
  // One tick of the one-second timer (the timer calls it; tests too).
  void Tick();

  QPlainTextEdit* mmMsg() const { return mmMsg_; }
  QPushButton* bttnClose() const { return bttnClose_; }
  QCheckBox* cbAutoClose() const { return cbAutoClose_; }
  QTimer* timer() const { return timer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  SysMessageCountdown countdown_;
  QPlainTextEdit* mmMsg_;
  QPushButton* bttnClose_;
  QCheckBox* cbAutoClose_;
  QTimer* timer_;
};

}  // namespace client
