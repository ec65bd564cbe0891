#pragma once

// The game window: one page in a browser filling the window, a caption and
// client size from the command line, centred, no title-bar buttons. Scripts
// run, no context menu, no new windows, no downloads, nothing handed to the
// desktop; cookies are kept in a profile of the instance name's own.

#include <QWebEnginePage>
#include <QWidget>
#include <string>

class QWebEngineProfile;
class QWebEngineView;

namespace game {

class GamePage final : public QWebEnginePage {
 public:
  GamePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class GameWindow final : public QWidget {
 public:
  // `storage_name`: the profile's name (its folder under the user's data).
  GameWindow(const QString& caption, int width, int height, const QString& storage_name);
  void Open(const QString& url);
  // Brought forward for a second start of the same instance.
  void ShowApp();
  QWebEngineView* view() const { return view_; }

 private:
  QWebEngineProfile* profile_;
  QWebEngineView* view_;
};

}  // namespace game
