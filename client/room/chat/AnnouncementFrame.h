#pragma once

// The room announcement: the room title scrolling up, and an editor for the
// users allowed to change it.

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace client::room {

// Plain-text lines in red, 16 pixels, moving up one pixel per step. The
// text comes in from the bottom edge and, once it has left at the top, comes
// in again. It moves only while it has text, is shown and is not hovered.
class ScrollingText : public QWidget {
 public:
  static constexpr int kDefaultInterval = 40;  // ms per step

  explicit ScrollingText(QWidget* parent = nullptr);

  void SetLines(const QStringList& lines);
  const QStringList& Lines() const { return lines_; }
  void SetInterval(int ms) { timer_.setInterval(ms); }

  // One pixel up.
  void step();
  // How far the text has come up from the bottom edge.
  int offset() const { return offset_; }
  bool running() const { return timer_.isActive(); }

  // Called on a double click (the announcement opens its editor).
  void SetOnDoubleClick(std::function<void()> handler) { on_double_click_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateRunning();
  int TextHeight() const;
  int LineHeight(const QString& line) const;
  // The lines laid out and drawn once for the box's width and font; a step
  // only moves this picture (laying the text out again at every step cost
  // most of the step).
  const QPixmap& Rendered();
  void DrawLines(QPainter& painter, int top) const;
  static constexpr int kMaxPictureHeight = 8192;  // device pixels

  QStringList lines_;
  QPixmap rendered_;
  int rendered_height_ = -1;  // the text's height; -1 until laid out again
  QTimer timer_;
  int offset_ = 0;
  bool hovered_ = false;
  std::function<void()> on_double_click_;
};

class AnnouncementFrame : public QWidget {
 public:
  explicit AnnouncementFrame(QWidget* parent = nullptr);

  // The engine's room title replaces the text and scrolls.
  void ShowRoomTitle(const QString& title);
  // Empties the text and hides the editor.
  void ClearView();

  // Whether the user may edit; unset: nobody may.
  void SetCheckEditRoomMsg(std::function<bool()> check) { check_ = std::move(check); }
  // The edited text (each line followed by CRLF) and its kind (1).
  void SetOnSendSetRoomMsg(std::function<void(const QString&, int)> send) { send_ = std::move(send); }

  // The double click on the text: the editor opens, filled with the lines,
  // exactly when the check allows it.
  void OpenEditor();

  ScrollingText* astTitle() const { return title_; }
  QWidget* pnlEdit() const { return edit_panel_; }
  QPlainTextEdit* mmoEdit() const { return memo_; }
  QPushButton* btnOK() const { return ok_; }
  QPushButton* btnCancel() const { return cancel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Confirm();

  ScrollingText* title_;
  QWidget* edit_panel_;
  QPlainTextEdit* memo_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::function<bool()> check_;
  std::function<void(const QString&, int)> send_;
};

}  // namespace client::room
