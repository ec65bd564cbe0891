#pragma once

// The prize scroller (a strip that scrolls prize lines, faster while many
// wait, and reports when the last line has rested) and the room's bonus
// window that holds one: 550 × 28, borderless, dragged by a press, with up
// and down buttons and a shake. Lines enter only through the constructors;
// nothing in the room makes a bonus window today. User-interface thread only.

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "client/room/gifts/effects/PrizeScrollModel.h"

class QPushButton;

namespace client::room {

// One of the scroller's font labels: a font, its colour and a shadow.
struct PrizeFontLabel {
  QFont font;
  QColor color;
};

class PrizeScroller final : public QWidget {
 public:
  PrizeScroller(PrizeScrollModel::Options options, std::vector<PrizeLine> lines, QWidget* parent = nullptr);

  PrizeScrollModel& model() { return *model_; }
  // The six labels "Text1" .. "Text6" of the bonus strip.
  void SetFonts(std::vector<PrizeFontLabel> fonts) { fonts_ = std::move(fonts); }
  void Clear();
  // Runs the model's timers due by now (the widget's own timer calls it).
  void Advance();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Schedule();
  const QImage& Picture(const std::string& file);

  std::unique_ptr<PrizeScrollModel> model_;
  std::vector<PrizeFontLabel> fonts_;
  std::map<std::string, QImage> pictures_;
  QElapsedTimer clock_;
  QTimer timer_;
};

// The bonus strip's six font labels: "宋体" 13 px, the first two dark grey,
// the others red, the third and sixth bold.
std::vector<PrizeFontLabel> BonusFontLabels();

class BonusWindow final : public QWidget {
 public:
  explicit BonusWindow(std::vector<PrizeLine> lines, QWidget* parent = nullptr);

  PrizeScroller* scroller() const { return scroller_; }
  QPushButton* up_button() const { return up_; }
  QPushButton* down_button() const { return down_; }
  // Clears the scroller and hides the window (the room's reset).
  void ClearAndHide();
  // Shakes the window `rounds` times around where it stands.
  void StartShake(int32_t rounds);
  bool shaking() const { return shake_.has_value(); }
  // One shake step, as the timer runs it.
  void ShakeTick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PrizeScroller* scroller_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QTimer shake_timer_;
  QElapsedTimer shake_clock_;
  std::optional<ShakeOrbit> shake_;
};

}  // namespace client::room
