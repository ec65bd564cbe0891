#pragma once

// The unban dialog ("解封"): the service's page where a manager lifts bans,
// opened at every show for the room shown now. Its address carries the own
// password hash: it goes to the page only and is never logged.

#include <QDialog>

class QWebEngineProfile;
class QWebEngineView;

namespace client::room::admin {

class UnbanDialog final : public QDialog {
 public:
  // `profile`: the program's browser profile (null: a private one).
  explicit UnbanDialog(QWebEngineProfile* profile, QWidget* parent = nullptr);
  // Navigates to `url` (made afresh for each show).
  void Navigate(const QString& url);

  QWebEngineView* wb() const { return view_; }

 private:
  QWebEngineView* view_;
};

}  // namespace client::room::admin
