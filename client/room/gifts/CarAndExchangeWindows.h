#pragma once

// Two small room windows around goods: the points exchange dialog
// ("积分兑换": how many points become money) and the car window ("我的座驾":
// the user's cars and the car shop, two web pages on the program's browser
// profile). Neither is offered to the user today; the room opens them
// through its operations. User-interface thread only.

#include <QDialog>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLineEdit;
class QTabWidget;
class QWebEngineProfile;
class QWebEngineView;

namespace client::room {

class ExchangeTickDialog final : public QDialog {
 public:
  explicit ExchangeTickDialog(QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  // The points to exchange once accepted: a 64-bit number above 0.
  std::optional<int64_t> Ticks() const;

 private:
  QLineEdit* edit_ = nullptr;
};

// The car pages' addresses: the user's cars carry the password hash the
// page needs (percent-encoded; never logged); the shop the id.
QUrl MyCarUrl(uint32_t user_id, std::u16string_view password);
QUrl CarShopUrl(uint32_t user_id);

class MyCarWindow final : public QWidget {
 public:
  // `profile` outlives the window (null: a private one).
  explicit MyCarWindow(QWebEngineProfile* profile, QWidget* parent = nullptr);

  void SetUser(uint32_t user_id, std::u16string password);
  // Shows the window and loads the page of the tab shown.
  void ShowCars();

  QTabWidget* tabs() const { return tabs_; }
  QWebEngineView* my_car() const { return my_car_; }
  QWebEngineView* car_shop() const { return car_shop_; }

 private:
  void LoadTab(int index);

  QTabWidget* tabs_ = nullptr;
  QWebEngineView* my_car_ = nullptr;
  QWebEngineView* car_shop_ = nullptr;
  uint32_t user_id_ = 0;
  std::u16string password_;
};

}  // namespace client::room
