#include "client/shell/AppListWindow.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "client/base/AppList.h"
#include "client/widgets/PictureList.h"

namespace client {

namespace {
constexpr int kAppIdRole = Qt::UserRole;
}  // namespace

AppListWindow::AppListWindow(QWidget* parent) : EscapeClosingWindow(parent) {
  setWindowTitle(QStringLiteral("应用"));
  resize(320, 240);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lvApp_ = new QListWidget(this);
  lvApp_->setObjectName(QStringLiteral("lvApp"));
  lvApp_->setViewMode(QListView::IconMode);
  lvApp_->setMovement(QListView::Static);
  lvApp_->setResizeMode(QListView::Adjust);
  lvApp_->setIconSize(QSize(50, 50));
  lvApp_->setGridSize(QSize(62, 70));
  lvApp_->setWordWrap(true);
  layout->addWidget(lvApp_);
  connect(lvApp_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item == nullptr || !item->isSelected()) return;
    const int32_t id = item->data(kAppIdRole).toInt();
    if (OnOpenApp) OnOpenApp(id, 0);
    close();
  });
}

void AppListWindow::InitData(const AppList& apps, const PictureList& icons) {
  lvApp_->clear();
  for (size_t i = 0; i < apps.Apps().size(); ++i) {
    const AppInfo& app = apps.Apps()[i];
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(icons.At(static_cast<int>(i)))),
                                     QString::fromStdU16String(app.Name), lvApp_);
    item->setData(kAppIdRole, app.ID);
  }
}

void AppListWindow::ShowAbove(QPoint pointer) {
  move(pointer.x() - width() / 2 - 30, pointer.y() - height() - 20);
  show();
  raise();
}

}  // namespace client
