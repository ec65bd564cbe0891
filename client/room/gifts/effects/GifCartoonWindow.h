#pragma once

// The lucky-gift animation: a borderless, never-activated window with the
// animation, the winner's name, the gift's picture and the count, shown for
// a few seconds at the right edge of a destination window. One instance for
// the program, made only by InitGifCartoonform; ShowGif answers 0 and shows
// nothing before that. Nothing in the room makes the instance today.
// User-interface thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "platform/Messages.h"

class QLabel;
class QMovie;

namespace client::room {

// The animation file for a bonus count: "goodluck.1.gif" for 2,
// "goodluck.2.gif" for 3, "goodluck.3.gif" for 4, "goodluck.4.gif" otherwise.
QString GoodLuckFile(int32_t bonus_count);

class GifCartoonWindow final : public QWidget {
 public:
  // The message that centres the window on the window named in its first
  // parameter.
  static constexpr uint32_t kCenterOnMsg = 2024;

  static GifCartoonWindow* InitGifCartoonform(QWidget* owner, const QString& gif_path, QWidget* dest);
  static platform::WindowHandle ShowGif(const QString& gif_filename, const QString& user_name,
                                        const QString& gift_file, int32_t delay_seconds, int32_t count);
  static void HideGif();
  static void CloseGif();
  static GifCartoonWindow* Instance();

  // Centres the window on `rect` (both axes).
  void centerOn(const QRect& rect);

  QLabel* user_name() const { return user_name_; }
  QLabel* count() const { return count_; }
  QTimer* timer() { return &timer_; }
  platform::WindowHandle handle() const { return handle_; }

 private:
  GifCartoonWindow(QWidget* owner, const QString& gif_path, QWidget* dest);

  QString gif_path_;
  QPointer<QWidget> dest_;
  QLabel* picture_ = nullptr;
  QLabel* gift_ = nullptr;
  QLabel* user_name_ = nullptr;
  QLabel* count_ = nullptr;
  QMovie* movie_ = nullptr;
  QTimer timer_;
  platform::WindowHandle handle_ = 0;
};

}  // namespace client::room
