#pragma once

// "应用": the icon list of the room's web applications (not a browser). A
// click on an icon opens that application (its id, item 0) through
// `OnOpenApp` and closes the list; Esc closes it. Built, but nothing in this
// program offers it: the room window can open it, no control of its does.

#include <QPoint>
#include <cstdint>
#include <functional>

#include "client/shell/WebPageWindows.h"

class QListWidget;

namespace client {

class AppList;
class PictureList;

class AppListWindow final : public EscapeClosingWindow {
 public:
  explicit AppListWindow(QWidget* parent = nullptr);

  // One icon per application in list order: caption its name, picture the
  // icon at its position in `icons`.
  void InitData(const AppList& apps, const PictureList& icons);
  // Shown above `pointer` (global): left = x - half the width - 30,
  // top = y - the height - 20.
  void ShowAbove(QPoint pointer);

  std::function<void(int32_t app_id, int32_t item_id)> OnOpenApp;
  QListWidget* lvApp() const { return lvApp_; }

 private:
  QListWidget* lvApp_;
};

}  // namespace client
