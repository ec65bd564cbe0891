#include "client/shell/WebPageWindows.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantList>
#include <QWebEngineSettings>
#include <QWindow>

#include "client/base/DailyLog.h"
#include "client/shell/HallBrowser.h"
#include "client/shell/WebPageRules.h"
#include "client/widgets/EscapeShortcut.h"
#include "client/widgets/PngButton.h"
#include "common/Endpoints.h"

namespace client {

namespace {

QString q(const std::u16string& t) { return QString::fromStdU16String(t); }

WebViewList<WebViewWindow>& Windows() {
  static WebViewList<WebViewWindow> list;
  return list;
}

// A browser filling `owner`, whose title becomes the owner's caption.
HallBrowser* FillWithBrowser(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new HallBrowser(owner);
  layout->addWidget(browser);
  QObject::connect(browser, &QWebEngineView::titleChanged, owner, [owner](const QString& title) {
    if (!title.isEmpty()) owner->setWindowTitle(title);
  });
  return browser;
}

// How often and how far apart a finished page's size is asked for.
constexpr int kFitTries = 5;
constexpr int kFitRetryMs = 50;

// The clock's close button picture: a white cross on a dark round face.
QImage CrossPicture(const QColor& face) {
  QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(face);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(0.5, 0.5, 17, 17));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.5, 5.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 5.5), QPointF(5.5, 12.5));
  return image;
}

}  // namespace

EscapeClosingWindow::EscapeClosingWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  OnEscape(this, [this] { close(); });
}

// ---- WebViewWindow

WebViewWindow::WebViewWindow(QWidget* parent) : EscapeClosingWindow(parent, Qt::Widget) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("打开Web地址"));
  resize(640, 480);
  wbView_ = FillWithBrowser(this);
  connect(wbView_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (ok) Fit(kFitTries);
  });
  // The page's own close request: closed once the running handler is done.
  connect(wbView_->page(), &QWebEnginePage::windowCloseRequested, this, [this] {
    QTimer::singleShot(0, this, [this] { close(); });
  });
}

WebViewWindow::~WebViewWindow() { Windows().Remove(this); }

WebViewWindow* WebViewWindow::ShowWeb(const QString& url, bool scroll_bars) {
  auto* w = new WebViewWindow();
  try {
    Windows().Add(w);
    w->SetScrollBarsVisible(scroll_bars);
    w->SetWebUrl(url);
    w->show();
  } catch (const std::exception& e) {
    WriteDailyLog(std::string("a web view window did not open: ") + e.what());
    delete w;
    return nullptr;
  }
  return w;
}

void WebViewWindow::ClearWebList() {
  for (WebViewWindow* w : Windows().TakeAll()) {
    w->hide();
    w->deleteLater();
  }
}

const std::vector<WebViewWindow*>& WebViewWindow::List() { return Windows().Items(); }

void WebViewWindow::SetScrollBarsVisible(bool visible) {
  wbView_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, visible);
}

void WebViewWindow::SetWebUrl(const QString& url) {
  switch (SetWebUrlAction(wbView_->url().toString().toStdU16String(), url.toStdU16String(), true)) {
    case WebUrlAction::Navigate:
      setWindowTitle(url);
      wbView_->load(QUrl(url));
      break;
    case WebUrlAction::Reload:
      wbView_->reload();
      break;
    case WebUrlAction::Nothing:
      break;
  }
}

void WebViewWindow::Fit(int tries) {
  QPointer<WebViewWindow> self(this);
  wbView_->page()->runJavaScript(
      QStringLiteral("document.body ? [document.body.scrollWidth, document.body.scrollHeight] : []"),
      [self, tries](const QVariant& v) {
        if (!self) return;
        const QVariantList sizes = v.toList();
        if (sizes.size() != 2) {
          // Asked while the finished page was still being put in place: ask again.
          if (tries > 1) QTimer::singleShot(kFitRetryMs, self, [self, tries] { if (self) self->Fit(tries - 1); });
          return;
        }
        const QSize browser = self->wbView_->size();
        const auto fit = FitToPage(browser.width(), browser.height(), sizes[0].toInt(), sizes[1].toInt(),
                                   self->width(), self->height());
        if (fit.browser_width == self->width() && fit.browser_height == self->height()) return;
        self->PlaceGrown(QSize(fit.browser_width, fit.browser_height));
      });
}

// Grown around its centre, but never beyond the screen's available area
// (the page decides the size; a page far larger than any screen would
// otherwise put the caption out of reach), and moved wholly onto it.
void WebViewWindow::PlaceGrown(QSize client) {
  const QRect now = geometry();
  const QRect frame = frameGeometry();
  const QMargins margins(now.left() - frame.left(), now.top() - frame.top(), frame.right() - now.right(),
                         frame.bottom() - now.bottom());
  QRect wanted(QPoint(0, 0), client);
  wanted.moveCenter(now.center());
  if (const QScreen* s = screen()) {
    const QRect area = s->availableGeometry().marginsRemoved(margins);
    wanted.setSize(wanted.size().boundedTo(area.size()));
    wanted.moveCenter(now.center());
    if (wanted.right() > area.right()) wanted.moveRight(area.right());
    if (wanted.bottom() > area.bottom()) wanted.moveBottom(area.bottom());
    if (wanted.left() < area.left()) wanted.moveLeft(area.left());
    if (wanted.top() < area.top()) wanted.moveTop(area.top());
  }
  move(wanted.topLeft() - QPoint(margins.left(), margins.top()));
  resize(wanted.size());
}

void WebViewWindow::closeEvent(QCloseEvent* event) {
  Windows().Remove(this);
  QWidget::closeEvent(event);
}

// ---- MyAccountWindow

MyAccountWindow::MyAccountWindow(QWidget* parent) : EscapeClosingWindow(parent) {
  setWindowTitle(QStringLiteral("我的帐户"));
  resize(760, 560);
  wbMyAccount_ = FillWithBrowser(this);
}

MyAccountWindow* MyAccountWindow::Instance(QWidget* owner) {
  static QPointer<MyAccountWindow> one;
  if (!one) one = new MyAccountWindow(owner);
  return one;
}

void MyAccountWindow::SetParam(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id) {
  user_id_ = user_id;
  password_ = password_hash;
  room_id_ = room_id;
}

QString MyAccountWindow::Address() const {
  return q(MyAccountAddress(common::GetWebURL(19), user_id_, password_, room_id_));
}

void MyAccountWindow::ShowAccount() {
  show();
  raise();
  activateWindow();
  const QString address = Address();
  if (SetWebUrlAction(wbMyAccount_->url().toString().toStdU16String(), address.toStdU16String(), true) ==
      WebUrlAction::Reload) {
    wbMyAccount_->reload();
  } else {
    wbMyAccount_->load(QUrl(address));
  }
}

// ---- ClockWindow

ClockWindow::ClockWindow(QWidget* parent)
    : EscapeClosingWindow(parent, Qt::Window | Qt::FramelessWindowHint) {
  resize(260, 120);
  wbClock_ = FillWithBrowser(this);
  btnClose_ = new TPNGButton(this);
  btnClose_->SetImageNormal(CrossPicture(QColor(60, 60, 60, 200)));
  btnClose_->SetImageOver(CrossPicture(QColor(200, 50, 40)));
  btnClose_->SetImageDown(CrossPicture(QColor(150, 30, 20)));
  btnClose_->setFixedSize(btnClose_->ImageNormal().size());
  btnClose_->raise();
  connect(btnClose_, &TPNGButton::clicked, this, [this] { CloseClock(); });
  // A page that asks to close the window is not obeyed: the window closes instead.
  connect(wbClock_->page(), &QWebEnginePage::windowCloseRequested, this, [this] {
    QTimer::singleShot(0, this, [this] { close(); });
  });
  // The page's render widget comes and goes with loads: watch each one.
  auto watch = [this] {
    if (QWidget* proxy = wbClock_->focusProxy()) proxy->installEventFilter(this);
  };
  connect(wbClock_, &QWebEngineView::loadStarted, this, watch);
  connect(wbClock_, &QWebEngineView::loadFinished, this, watch);
  wbClock_->installEventFilter(this);
}

void ClockWindow::ShowClock() { wbClock_->load(QUrl(q(common::GetWebURL(24)))); }

void ClockWindow::CloseClock() {
  wbClock_->Blank();
  close();
}

void ClockWindow::showEvent(QShowEvent* event) {
  ShowClock();
  btnClose_->move(width() - btnClose_->width() - 4, 4);
  btnClose_->raise();
  QWidget::showEvent(event);
}

void ClockWindow::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
  QWidget::childEvent(event);
}

// Dragging anywhere on the page moves the window, as dragging a caption does.
bool ClockWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != btnClose_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) {
        if (windowHandle() && windowHandle()->startSystemMove()) return true;
        dragging_ = true;
        drag_from_ = m->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
      }
    } else if (event->type() == QEvent::MouseMove && dragging_) {
      auto* m = static_cast<QMouseEvent*>(event);
      move(m->globalPosition().toPoint() - drag_from_);
      return true;
    } else if (event->type() == QEvent::MouseButtonRelease && dragging_) {
      dragging_ = false;
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- LevelIntroWindow

LevelIntroWindow::LevelIntroWindow(QWidget* parent) : EscapeClosingWindow(parent) {
  setWindowTitle(QStringLiteral("图标说明"));
  resize(520, 460);
  wbIcon_ = FillWithBrowser(this);
}

void LevelIntroWindow::showEvent(QShowEvent* event) {
  wbIcon_->load(QUrl(q(common::GetWebURL(14))));
  QWidget::showEvent(event);
}

// ---- SalaryWindow

SalaryWindow::SalaryWindow(QWidget* parent) : EscapeClosingWindow(parent) {
  setWindowTitle(QStringLiteral("领工资"));
  resize(640, 480);
  wbGetPay_ = FillWithBrowser(this);
  connect(wbGetPay_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (!ok || !refresh_once_) return;
    refresh_once_ = false;
    wbGetPay_->reload();
  });
}

void SalaryWindow::SetParam(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id,
                            bool refresh_once) {
  user_id_ = user_id;
  password_ = password_hash;
  room_id_ = room_id;
  refresh_once_ = refresh_once;
}

QString SalaryWindow::Address() const {
  return q(SalaryAddress(common::GetWebURL(17), user_id_, room_id_, password_));
}

void SalaryWindow::showEvent(QShowEvent* event) {
  wbGetPay_->load(QUrl(Address()));
  QWidget::showEvent(event);
}

// ---- GameWindow

GameWindow::GameWindow(QWidget* parent) : EscapeClosingWindow(parent) {
  setWindowTitle(QStringLiteral("游戏"));
  resize(800, 600);
  wb_ = FillWithBrowser(this);
}

void GameWindow::closeEvent(QCloseEvent* event) {
  wb_->load(QUrl(QStringLiteral("about:blank")));
  QWidget::closeEvent(event);
}

}  // namespace client
