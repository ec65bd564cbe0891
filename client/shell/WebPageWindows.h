#pragma once

// The shell's small browser windows over the service's pages: the web views
// (any address, one window per request, all in one list), the account page,
// the clock, the level icons' explanation, the salary page and the game page
// (those two are built, but nothing in this program offers them). Each shows its page's title
// as its caption, opens no new window, and closes on Esc.

#include <QWidget>
#include <cstdint>
#include <vector>

namespace client {

class HallBrowser;
class TPNGButton;

// A window that closes on Esc (every window here does), wherever its focus
// is: the page inside keeps the keys it gets.
class EscapeClosingWindow : public QWidget {
 public:
  explicit EscapeClosingWindow(QWidget* parent, Qt::WindowFlags flags = Qt::Window);
};

// "打开Web地址", then the page's title. The page's own close request closes
// the window; a page larger than the window makes it grow around its centre.
class WebViewWindow final : public EscapeClosingWindow {
 public:
  // A new window for `url`, added to the list and shown; `scroll_bars`
  // false hides the page's scroll bars. Null when it could not be opened.
  static WebViewWindow* ShowWeb(const QString& url, bool scroll_bars);
  // Closes and frees every window of the list.
  static void ClearWebList();
  // The open windows, in opening order.
  static const std::vector<WebViewWindow*>& List();

  void SetScrollBarsVisible(bool visible);
  // Navigates unless the address is shown already; then reloads.
  void SetWebUrl(const QString& url);
  HallBrowser* browser() const { return wbView_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  explicit WebViewWindow(QWidget* parent = nullptr);
  ~WebViewWindow() override;
  void Fit(int tries);
  void PlaceGrown(QSize client);

  HallBrowser* wbView_;
};

// "我的帐户": one window, opened by the hall and the room.
class MyAccountWindow final : public EscapeClosingWindow {
 public:
  explicit MyAccountWindow(QWidget* parent = nullptr);
  // The program's one account window, made on first use with `owner` as
  // its parent (it goes with that window).
  static MyAccountWindow* Instance(QWidget* owner);
  void SetParam(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id);
  // Shows the account page: navigates to its address, or reloads it when the
  // browser shows it already. A load still in progress is replaced.
  void ShowAccount();
  QString Address() const;
  HallBrowser* browser() const { return wbMyAccount_; }

 private:
  uint32_t user_id_ = 0;
  std::u16string password_;
  uint32_t room_id_ = 0;
  HallBrowser* wbMyAccount_;
};

// The clock: a borderless window over the clock page, moved by dragging its
// content; the page's own close request closes the window.
class ClockWindow final : public EscapeClosingWindow {
 public:
  explicit ClockWindow(QWidget* parent = nullptr);
  void ShowClock();
  HallBrowser* browser() const { return wbClock_; }
  TPNGButton* btnClose() const { return btnClose_; }
  // Blanks the page and closes (the close button's work).
  void CloseClock();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  HallBrowser* wbClock_;
  TPNGButton* btnClose_;
  QPoint drag_from_;
  bool dragging_ = false;
};

// "图标说明": the level icons' explanation.
class LevelIntroWindow final : public EscapeClosingWindow {
 public:
  explicit LevelIntroWindow(QWidget* parent = nullptr);
  HallBrowser* browser() const { return wbIcon_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  HallBrowser* wbIcon_;
};

// "领工资": the salary page, for the room's managers.
class SalaryWindow final : public EscapeClosingWindow {
 public:
  explicit SalaryWindow(QWidget* parent = nullptr);
  // `refresh_once`: the first page that finishes loading is loaded once more.
  void SetParam(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id, bool refresh_once);
  QString Address() const;
  HallBrowser* browser() const { return wbGetPay_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  uint32_t user_id_ = 0;
  std::u16string password_;
  uint32_t room_id_ = 0;
  bool refresh_once_ = false;
  HallBrowser* wbGetPay_;
};

// "游戏": a game page, in a window of its own on the task bar; closing
// blanks the page (its sound stops).
class GameWindow final : public EscapeClosingWindow {
 public:
  explicit GameWindow(QWidget* parent = nullptr);
  HallBrowser* browser() const { return wb_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  HallBrowser* wb_;
};

}  // namespace client
