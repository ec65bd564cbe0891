/*
 * Plays numbered picture files as an animation in one child widget and draws a line of text in
 * another. The static operations work on a single instance of each, so InitSlidForm has to name
 * the frames and the target before ShowSlidForm starts the run and its timer. From then on each
 * timeout asks the SlideRun what to do, draws that frame, arms the next shot, and shows, hides or
 * closes both windows. The text is placed against the rectangle of the last drawn frame, so it is
 * placed again whenever the slide is.
 */
#include "client/room/gifts/effects/SlideEffect.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <exception>

#include "platform/qt/QtDispatcher.h"

namespace client::room {

namespace {

SlideEnvironment g_env;
// The host widget owns both windows and may delete them at any time; a QPointer then reads null
// instead of dangling.
QPointer<SlideWindow> g_slide;
QPointer<DescWindow> g_desc;

QFont DescFont() {
  QFont font(QStringLiteral("黑体"));
  font.setPixelSize(20);
  return font;
}

// A begin or end handler's failure must not end the effect's tick.
void Fire(const std::function<void()>& fn) {
  if (!fn) return;
  try {
    fn();
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): handlers' errors are swallowed
  }
}

}  // namespace

// ---- description

DescWindow::DescWindow(QWidget* host) : QWidget(host) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setFont(DescFont());
  hide();
}

DescWindow* DescWindow::Instance() { return g_desc.data(); }

// Reuses the existing window with new text, or creates a hidden one; ShowDesc makes it visible.
void DescWindow::InitDescForm(const EffectRect& parent_rect, std::u16string_view text, int32_t layout) {
  if (!g_desc) {
    if (g_env.host == nullptr) return;
    g_desc = new DescWindow(g_env.host);
  }
  g_desc->position_rect_ = parent_rect;
  g_desc->text_ = QString::fromStdU16String(std::u16string(text));
  g_desc->layout_ = layout;
  const QFontMetrics metrics(g_desc->font());
  // The size must be set before Place, which uses the window's own width and height to centre it
  // and to offset it.
  g_desc->resize(metrics.horizontalAdvance(g_desc->text_) + 4, metrics.height() + 2);
  g_desc->update();
  g_desc->Place();
}

void DescWindow::Place() {
  // Passing the present y() lets a layout outside the known three keep the window's height while
  // it is still centred across the frame.
  const EffectPoint p = PlaceDescription(position_rect_, width(), height(), layout_, y());
  move(p.x, p.y);
}

void DescWindow::ReSetPosition(const EffectRect& parent_rect) {
  if (!g_desc) return;
  g_desc->position_rect_ = parent_rect;
  g_desc->Place();
}

void DescWindow::ShowDesc() {
  if (!g_desc) return;
  g_desc->Place();
  g_desc->show();
  g_desc->raise();
}

void DescWindow::HideDesc() {
  if (g_desc) g_desc->hide();
}

void DescWindow::CloseDescForm() {
  DescWindow* desc = g_desc.data();
  g_desc = nullptr;  // cleared first: nothing reaches a window on its way out
  if (desc == nullptr) return;
  desc->hide();
  desc->deleteLater();
}

void DescWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(QColor(255, 0, 255));
  // Drawn as given: text from the network never becomes markup here.
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

// ---- slide

SlideWindow::SlideWindow(QWidget* host)
    : QWidget(host), run_([this](int32_t index) {
        // The lookup only stores `this` here. slide_path_ is constructed after run_, which works
        // because the first lookup happens on a tick.
        if (std::filesystem::exists(FramePath(index, SlideFrameKind::Png))) return SlideFrameKind::Png;
        if (std::filesystem::exists(FramePath(index, SlideFrameKind::Gif))) return SlideFrameKind::Gif;
        return SlideFrameKind::None;
      }) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 0, 0);  // nothing drawn yet
  hide();
  // Single shot, so OnTimer decides after each tick whether another follows, and a changed delay
  // applies from the next start.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  handle_ = platform::qt::attach_target(
      this, [this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t { return OnMessage(msg, w, l); });
}

void SlideWindow::SetEnvironment(SlideEnvironment env) { g_env = std::move(env); }

SlideWindow* SlideWindow::Instance() { return g_slide.data(); }

bool SlideWindow::Terminating() {
  return g_env.terminating ? g_env.terminating() : QCoreApplication::closingDown();
}

bool SlideWindow::AppHidden() {
  if (g_env.app_hidden) return g_env.app_hidden();
  const QWidget* main = g_env.host != nullptr ? g_env.host->window() : nullptr;
  return (main != nullptr && main->isMinimized()) || QGuiApplication::applicationState() != Qt::ApplicationActive;
}

SlideWindow* SlideWindow::Ensure() {
  // Only creation is refused while closing down; a window that already exists is still returned.
  if (!g_slide && g_env.host != nullptr && !Terminating()) g_slide = new SlideWindow(g_env.host);
  return g_slide.data();
}

// For frame 0, a folder "fx" gives "fx/0.png" and a prefix "fx/a_" gives "fx/a_0.png". A path
// ending in a separator counts as a folder even if it does not exist.
std::filesystem::path SlideWindow::FramePath(int32_t index, SlideFrameKind kind) const {
  const std::string name = std::to_string(index) + (kind == SlideFrameKind::Gif ? ".gif" : ".png");
  // A folder gets the numbered files inside it; anything else is a prefix.
  if (slide_path_.empty() || slide_path_.filename().empty() || std::filesystem::is_directory(slide_path_))
    return slide_path_ / name;
  return std::filesystem::path(slide_path_.string() + name);
}

platform::WindowHandle SlideWindow::InitSlidForm(uint32_t slide_msg_id, const std::filesystem::path& slide_path,
                                                 std::function<void()> on_begin, std::function<void()> on_end,
                                                 QWidget* dest, int32_t slide_delay_ms) {
  if (Terminating()) return 0;
  const bool made = !g_slide;
  SlideWindow* s = Ensure();
  if (s == nullptr) return 0;
  // The message id is taken only at creation; later calls keep the first one until the window has
  // been closed and made again.
  if (made) s->slide_msg_id_ = slide_msg_id;
  s->dest_ = dest;
  if (s->slide_path_ != slide_path) s->cache_.clear();
  s->slide_path_ = slide_path;
  s->on_begin_ = std::move(on_begin);
  s->on_end_ = std::move(on_end);
  s->run_.SetDelay(slide_delay_ms);
  s->SetPosition();
  return s->handle_;
}

platform::WindowHandle SlideWindow::ShowSlidForm(int32_t max_times) {
  SlideWindow* s = Ensure();
  if (s == nullptr) return 0;
  // While a run is active, Show only resets the play counters, so the timer keeps its rhythm and
  // the begin handler is not fired again.
  if (s->run_.Show(max_times)) s->StartRun();
  if (!AppHidden()) {
    s->show();
    s->raise();
  }
  return s->handle_;
}

void SlideWindow::StartRun() {
  // A new run decodes its files again (the folder may have changed).
  cache_.clear();
  // The first frame therefore appears one delay after the start, not at once.
  timer_.start(run_.delay_ms());
  // Centres the still empty window so the first picture grows around the right point: over a
  // 400x300 target at 0,0 it sits at 200,150, and a 200x100 picture then lands at 100,100.
  SetPosition();
  Fire(on_begin_);
}

// Changes the play count only. It starts neither run nor timer, and a later ShowSlidForm replaces
// the count.
platform::WindowHandle SlideWindow::AddTimes(int32_t times, int32_t max_times) {
  if (Terminating()) return 0;
  SlideWindow* s = Ensure();
  if (s == nullptr) return 0;
  s->run_.AddTimes(times, max_times);
  if (!AppHidden()) {
    s->show();
    s->raise();
  }
  return s->handle_;
}

bool SlideWindow::GetActive() { return g_slide && g_slide->run_.Active(); }

// Does nothing until InitSlidForm has made the slide. Before the first frame bmp_rect_ is all
// zeros, and the tick that draws one moves the text to its place.
void SlideWindow::SetDescText(std::u16string_view text, int32_t layout) {
  if (Terminating() || !g_slide) return;
  DescWindow::InitDescForm(g_slide->bmp_rect_, text, layout);
}

// The text closes at once, but a running slide ends on its next tick, which also fires the end
// handler and closes the window.
bool SlideWindow::StopSlide() {
  if (g_slide) g_slide->run_.Stop();
  DescWindow::CloseDescForm();
  return true;
}

void SlideWindow::ShowSlide() {
  if (!g_slide) return;
  if (!g_slide->isVisible()) g_slide->show();
  g_slide->raise();
  // Raised after the slide, so the text lies on top of the frame.
  DescWindow::ShowDesc();
}

void SlideWindow::HideSlide() {
  if (g_slide && g_slide->isVisible()) g_slide->hide();
  DescWindow::HideDesc();
}

void SlideWindow::ReSetPosition() {
  if (g_slide) g_slide->SetPosition();
}

void SlideWindow::CloseSlidForm() {
  SlideWindow* s = g_slide.data();
  // Cleared before the deferred deletion, so Ensure can build a new window while the old one waits
  // to be freed.
  g_slide = nullptr;
  if (s != nullptr) {
    s->timer_.stop();
    s->hide();
    // Freed once the running tick (if any) has returned.
    s->deleteLater();
  }
  DescWindow::CloseDescForm();
}

EffectRect SlideWindow::Rect() const { return {x(), y(), width(), height()}; }

EffectRect SlideWindow::TargetRect() const {
  QWidget* host = parentWidget();
  if (!dest_ || host == nullptr) return {};
  if (dest_ == host) return {0, 0, host->width(), host->height()};
  // mapTo requires the host to be an ancestor; otherwise the widget's position within its own
  // parent is taken as it stands.
  const QPoint at = host->isAncestorOf(dest_) ? dest_->mapTo(host, QPoint(0, 0)) : dest_->pos();
  return {at.x(), at.y(), dest_->width(), dest_->height()};
}

void SlideWindow::SetPosition() {
  if (dest_) {
    const EffectPoint p = CentreOver(TargetRect(), width(), height());
    move(p.x, p.y);
  }
  DescWindow::ReSetPosition(bmp_rect_);
}

// On failure returns false and leaves the previous frame, its rectangle and the window's geometry
// untouched.
bool SlideWindow::DrawFrame(int32_t index, SlideFrameKind kind) {
  const std::filesystem::path file = FramePath(index, kind);
  QImage image;
  if (const auto it = cache_.find(file); it != cache_.end()) {
    image = it->second;
  } else {
    QImageReader reader(QString::fromStdString(file.string()));
    // A single read() takes just the first picture of a GIF. A failed read stays null through the
    // conversion and is not cached, so the file is tried again in the next play.
    image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (cache_frames_ && !image.isNull()) cache_.emplace(file, image);
  }
  if (image.isNull()) return false;
  bmp_rect_ = PlaceFrame(Rect(), image.width(), image.height());
  setGeometry(bmp_rect_.left, bmp_rect_.top, bmp_rect_.width, bmp_rect_.height);
  frame_ = std::move(image);
  update();
  return true;
}

void SlideWindow::OnTimer() {
  // OnTimer can also be called directly; stopping first keeps an earlier shot from firing in
  // addition to the one armed below.
  timer_.stop();
  if (Terminating()) return CloseSlidForm();
  const SlideRun::Tick tick = run_.OnTick(AppHidden());
  if (tick.drawn != SlideFrameKind::None) {
    if (DrawFrame(tick.frame, tick.drawn) && isVisible()) DescWindow::ReSetPosition(bmp_rect_);
    SetPosition();
  }
  if (tick.timer_on) timer_.start(run_.delay_ms());
  if (tick.ended) {
    HideSlide();
    // The window still exists here but the run is already idle, so GetActive answers false inside
    // the handler.
    Fire(on_end_);
    return CloseSlidForm();
  }
  if (tick.visible) {
    // Repeated on each visible tick, which brings the overlay back once the program is active
    // again and keeps it above siblings raised meanwhile.
    ShowSlide();
  } else {
    HideSlide();
  }
}

intptr_t SlideWindow::OnMessage(uint32_t msg, uintptr_t w, intptr_t /*l*/) {
  // Only the liveness of the named window is read; the slide re-centres
  // over its own target.
  if (msg != 0 && msg == slide_msg_id_ && w != 0 && platform::is_target(static_cast<platform::WindowHandle>(w)))
    SetPosition();
  return 0;
}

void SlideWindow::paintEvent(QPaintEvent* /*event*/) {
  if (frame_.isNull()) return;
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(0, 0, frame_);
}

// ---- the room's port

SlideEffect::SlideEffect(SlideEnvironment env, std::function<QWidget*()> target, uint32_t slide_msg_id)
    : target_(std::move(target)), slide_msg_id_(slide_msg_id) {
  SlideWindow::SetEnvironment(std::move(env));
}

bool SlideEffect::GetActive() const { return SlideWindow::GetActive(); }

void SlideEffect::AddTimes(int32_t times, int32_t max_times) { SlideWindow::AddTimes(times, max_times); }

void SlideEffect::InitSlidForm(const std::filesystem::path& frames, int32_t interval_ms) {
  // The target is asked for on every call, so a replaced widget is picked up. Without one the
  // slide is not centred.
  SlideWindow::InitSlidForm(slide_msg_id_, frames, {}, {}, target_ ? target_() : nullptr, interval_ms);
}

void SlideEffect::SetBottomText(std::u16string_view text) {
  SlideWindow::SetDescText(text, static_cast<int32_t>(DescLayout::Bottom));
}

void SlideEffect::ShowSlidForm(int32_t times) { SlideWindow::ShowSlidForm(times); }

}  // namespace client::room
