/*
 * Plays a winner's animation in a single shared window that hides itself when its time is up.
 * InitGifCartoonform makes the window and g_cartoon tracks it, turning null if its owner destroys
 * it. ShowGif then replaces the animation, texts and picture, restarts the timer and places the
 * window inside the destination's right edge. HideGif keeps the instance for another show, while
 * CloseGif gives it up, after which InitGifCartoonform has to run again.
 */
#include "client/room/gifts/effects/GifCartoonWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>

#include "platform/qt/QtDispatcher.h"

namespace client::room {

namespace {

QPointer<GifCartoonWindow> g_cartoon;

QLabel* Label(QWidget* parent, const QString& text, QRect at) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // the winner's name comes from the network
  l->setGeometry(at);
  return l;
}

}  // namespace

QString GoodLuckFile(int32_t bonus_count) {
  switch (bonus_count) {
    case 2: return QStringLiteral("goodluck.1.gif");
    case 3: return QStringLiteral("goodluck.2.gif");
    case 4: return QStringLiteral("goodluck.3.gif");
    // Counts below 2 end here too, as does everything above 4.
    default: return QStringLiteral("goodluck.4.gif");
  }
}

GifCartoonWindow::GifCartoonWindow(QWidget* owner, const QString& gif_path, QWidget* dest)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      gif_path_(gif_path), dest_(dest) {
  setWindowTitle(QStringLiteral("动画"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  resize(320, 200);
  picture_ = new QLabel(this);
  picture_->setGeometry(0, 0, 320, 150);
  picture_->setAlignment(Qt::AlignCenter);
  // The fixed captions are not stored; the window owns them as their parent.
  Label(this, QStringLiteral("恭喜"), QRect(8, 160, 36, 30));
  user_name_ = Label(this, {}, QRect(44, 160, 100, 30));
  Label(this, QStringLiteral("连中"), QRect(146, 160, 36, 30));
  Label(this, QStringLiteral("500倍"), QRect(184, 160, 44, 30));
  count_ = Label(this, {}, QRect(230, 160, 40, 30));
  gift_ = new QLabel(this);
  gift_->setGeometry(274, 156, 40, 40);
  gift_->setScaledContents(true);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
  handle_ = platform::qt::attach_target(this, [this](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
    // Only the liveness of the named window is known here: centre on the
    // destination it stands for.
    if (msg == kCenterOnMsg && w != 0 && platform::is_target(static_cast<platform::WindowHandle>(w)) && dest_)
      centerOn(QRect(dest_->mapToGlobal(QPoint(0, 0)), dest_->size()));
    return 0;
  });
}

GifCartoonWindow* GifCartoonWindow::Instance() { return g_cartoon.data(); }

GifCartoonWindow* GifCartoonWindow::InitGifCartoonform(QWidget* owner, const QString& gif_path, QWidget* dest) {
  // While an instance lives, the arguments are ignored: the first call's owner, folder and
  // destination stay in force.
  if (!g_cartoon) g_cartoon = new GifCartoonWindow(owner, gif_path, dest);
  return g_cartoon.data();
}

platform::WindowHandle GifCartoonWindow::ShowGif(const QString& gif_filename, const QString& user_name,
                                                 const QString& gift_file, int32_t delay_seconds, int32_t count) {
  GifCartoonWindow* w = g_cartoon.data();
  if (w == nullptr) return 0;
  // Stopped first, so that the previous show's timeout cannot hide the new one.
  w->timer_.stop();
  const QString file = QDir(w->gif_path_).filePath(gif_filename);
  if (!QFileInfo::exists(file)) {
    // A missing animation file ends the instance, so later calls answer 0 as well until it is made
    // again.
    CloseGif();
    return 0;
  }
  // The label does not own its movie, so the old one is deleted here rather than left to pile up
  // until the window goes; on the first show this deletes null.
  delete w->movie_;
  w->movie_ = new QMovie(file, QByteArray(), w);
  w->picture_->setMovie(w->movie_);
  w->movie_->start();
  w->gift_->setPixmap(QPixmap(gift_file));
  w->timer_.start(delay_seconds * 1000);
  w->user_name_->setText(user_name);
  w->count_->setText(QString::number(count) + QStringLiteral("个"));
  if (w->dest_) {
    const QRect d(w->dest_->mapToGlobal(QPoint(0, 0)), w->dest_->size());
    // QRect::right() is the last pixel inside, hence the + 1: a destination at x 100, 800 wide,
    // has right() 899, and the 320 wide window goes to 900 - 320 = 580.
    w->move(d.right() + 1 - w->width(), d.top() + (d.height() - w->height()) / 2);
  }
  if (w->isHidden()) w->show();
  return w->handle_;
}

void GifCartoonWindow::HideGif() {
  if (g_cartoon) g_cartoon->hide();
}

void GifCartoonWindow::CloseGif() {
  GifCartoonWindow* w = g_cartoon.data();
  // Cleared before the deferred deletion, so Instance answers null at once and a new window can be
  // made while the old one waits for the event loop.
  g_cartoon = nullptr;
  if (w != nullptr) w->deleteLater();
}

void GifCartoonWindow::centerOn(const QRect& rect) {
  move(rect.x() + (rect.width() - width()) / 2, rect.y() + (rect.height() - height()) / 2);
}

}  // namespace client::room
