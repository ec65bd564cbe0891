#pragma once

// The web-app window ("网页应用"): a room's web application in a browser view
// on the program's shared profile (handed in), scripts on, no new windows,
// http and https only. It is hidden, sized and centred on the main window at
// each open; the address already shown is not loaded again; closing it loads
// "about:blank" (the page stops); Esc closes it.

#include <QUrl>
#include <QWidget>

#include "client/room/gifts/GiftPorts.h"

class QWebEngineProfile;
class QWebEngineView;

namespace client::room {

class WebAppWindow final : public QWidget {
 public:
  // `profile` outlives the window.
  WebAppWindow(QWebEngineProfile* profile, QWidget* parent = nullptr);
  ~WebAppWindow() override;

  // Opens the request centred on `main` (null: where it is).
  void ShowWebApp(const WebAppRequest& request, const QWidget* main);

  QWebEngineView* view() const { return view_; }
  // The address last handed to the view.
  QUrl address() const { return address_; }
  int loads() const { return loads_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Load(const QUrl& url);

  QWebEngineView* view_ = nullptr;
  QUrl address_;
  int loads_ = 0;
};

}  // namespace client::room
