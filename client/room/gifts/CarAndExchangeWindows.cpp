/*
 * Builds a small dialog that hands back the typed points as an optional number, and a two-tab
 * browser window whose page addresses carry the user. SetUser only stores the id and password;
 * ShowCars and a tab change build the address from whatever is stored at that moment. SetUser
 * therefore has to come first, and a later call leaves the loaded pages as they are until the next
 * load.
 */
#include "client/room/gifts/CarAndExchangeWindows.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "client/room/gifts/RunwayGiftRules.h"
#include "common/Endpoints.h"

namespace client::room {

namespace {

constexpr uint8_t kMyCarEndpoint = 15;
constexpr uint8_t kCarShopEndpoint = 16;

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

ExchangeTickDialog::ExchangeTickDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("积分兑换"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("兑换积分："), this));
  edit_ = new QLineEdit(QStringLiteral("0"), this);
  layout->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(260, 120);
}

// Reads the box afresh at each call. Accepting the dialog checks nothing, so the caller has to
// handle an empty result.
std::optional<int64_t> ExchangeTickDialog::Ticks() const { return ExchangeTicks(edit_->text().toStdU16String()); }

QUrl MyCarUrl(uint32_t user_id, std::u16string_view password) {
  // The id goes in before the password, so the inserted password text is not searched for "%d".
  QString address = Q(common::GetWebURL(kMyCarEndpoint));
  address.replace(QStringLiteral("%d"), QString::number(user_id));
  address.replace(QStringLiteral("%s"), QString::fromLatin1(QUrl::toPercentEncoding(Q(password))));
  return QUrl(address, QUrl::StrictMode);
}

QUrl CarShopUrl(uint32_t user_id) {
  return QUrl(Q(common::GetWebURL(kCarShopEndpoint)) + QString::number(user_id), QUrl::StrictMode);
}

MyCarWindow::MyCarWindow(QWebEngineProfile* profile, QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("我的座驾"));
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  my_car_ = new QWebEngineView(tabs_);
  car_shop_ = new QWebEngineView(tabs_);
  // A page's profile is fixed when the page is built, so a given profile needs a new page in each
  // view. The view owns the page and deletes it with the window, while the profile still exists.
  if (profile != nullptr) {
    my_car_->setPage(new QWebEnginePage(profile, my_car_));
    car_shop_->setPage(new QWebEnginePage(profile, car_shop_));
  }
  // The settings belong to the page, so this has to follow setPage: a page set later would come
  // without the policy.
  for (QWebEngineView* v : {my_car_, car_shop_})
    v->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  tabs_->addTab(my_car_, QStringLiteral("我的座驾"));
  tabs_->addTab(car_shop_, QStringLiteral("名车行"));
  // Connected after the tabs are added: the first addTab moves the current index from -1 to 0,
  // which would load a page before SetUser.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { LoadTab(index); });
}

void MyCarWindow::SetUser(uint32_t user_id, std::u16string password) {
  user_id_ = user_id;
  password_ = std::move(password);
}

void MyCarWindow::ShowCars() {
  show();
  raise();
  LoadTab(tabs_->currentIndex());
}

void MyCarWindow::LoadTab(int index) {
  // Navigation errors show in the page; nothing is logged (the address
  // holds the password hash).
  if (index == 0) {
    my_car_->setUrl(MyCarUrl(user_id_, password_));
  } else if (index == 1) {
    car_shop_->setUrl(CarShopUrl(user_id_));
  }
}

}  // namespace client::room
