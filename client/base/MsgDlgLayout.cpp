#include "client/base/MsgDlgLayout.h"

#include <algorithm>

namespace client {

namespace {

// ceil(w / per_line) for a positive per_line; at least one line.
int line_count(int w, int per_line) {
  if (per_line <= 0 || w <= 0) return 1;
  return std::max(1, (w + per_line - 1) / per_line);
}

}  // namespace

MsgDlgGeometry MsgDlgLayout(int text_width, int text_height, int button_width, int button_height) {
  MsgDlgGeometry g;
  if (text_width > 500) {
    g.width = 300;
    g.height = 225;
    // Anchored to all sides at design (234 wide, label 200 at 18): it keeps
    // 34 pixels of margins.
    g.label.width = g.width - 34;
    g.lines = line_count(text_width, g.label.width - 2);
  } else {
    g.width = 240;
    g.height = 180;
    const int b = std::min(text_width, 200);
    g.lines = line_count(text_width, b - 2);
    g.label.width = b + 4;
  }
  g.button = Rect{(g.width - button_width) / 2, g.height - 68, button_width, button_height};
  g.label.height = g.lines * text_height + 4;
  g.label.top = (g.button.top - g.label.height) / 2;
  g.label.left = (g.width - g.label.width) / 2;
  return g;
}

MsgDlgGeometry MsgDlgFitLabel(MsgDlgGeometry g, int wrapped_height) {
  if (wrapped_height <= g.label.height) return g;
  g.label.height = wrapped_height;
  g.label.top = std::max(4, (g.button.top - g.label.height) / 2);
  const int overflow = g.label.top + g.label.height + 4 - g.button.top;
  if (overflow > 0) {
    g.button.top += overflow;
    g.height += overflow;
  }
  return g;
}

}  // namespace client
