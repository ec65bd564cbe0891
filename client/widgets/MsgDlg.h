#pragma once

// The client's message box: a stay-on-top box with the text, its caption and
// one "确定" button, sized to the text (see client/base/MsgDlgLayout.h).

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace client {

class TfrmMsgDlg : public QDialog {
 public:
  explicit TfrmMsgDlg(QWidget* parent = nullptr);

  // Sets the text and sizes the box; an empty caption becomes "信息提示".
  void SetMsg(const QString& msg);

  QLabel* lblMsg() const { return lbl_msg_; }
  QPushButton* btn1() const { return btn1_; }

 private:
  QLabel* lbl_msg_;
  QPushButton* btn1_;
};

// Maps the families the windows were drawn with ("宋体", "黑体") onto the
// CJK fonts the system has (Noto Serif / Sans CJK); fontconfig alone maps
// them to a Latin font. Call once after the application object exists.
void InstallFontSubstitutions();

// The window the box centres on while it is visible (the hall, once made).
void SetMsgDlgMainWindow(QWidget* window);

// Shows `msg` under `caption` and returns when the box is closed. Called
// while the user-interface thread serves a message sent from another thread
// (an engine or download callback), a modal loop there would keep that
// thread waiting and could tear the program down under it: the box is then
// queued to show once the send is answered, and this returns at once.
void ShowMsgDlg(const QString& msg, const QString& caption);

}  // namespace client
