#pragma once

// The geometry of the message box, kept apart from the widgets so that it is
// tested without a screen: the text measured as one line goes in, the
// client size of the box and the places of its label and button come out.

namespace client {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct MsgDlgGeometry {
  int width = 0;   // client area
  int height = 0;
  Rect label;
  Rect button;
  int lines = 1;
  bool operator==(const MsgDlgGeometry&) const = default;
};

// The button of the box at design time.
inline constexpr int kMsgDlgButtonWidth = 75;
inline constexpr int kMsgDlgButtonHeight = 25;

// `text_width` and `text_height`: the message measured as one line in the
// label's font. Texts wider than 500 pixels get a 300 x 225 box whose label
// keeps its design margins (box width - 34); shorter ones a 240 x 180 box
// whose label is as wide as the text, at most 204. The line count is at
// least one (an empty or two-pixel text would divide by zero or by a
// negative width).
MsgDlgGeometry MsgDlgLayout(int text_width, int text_height, int button_width = kMsgDlgButtonWidth,
                            int button_height = kMsgDlgButtonHeight);

// The line count above assumes the text fills every line; word wrap can need
// more (a long word moves whole to the next line), and the label would then
// cut the last lines off. Given the height the wrapped text really needs at
// the label's width, grows the label to it, centred in the space above the
// button as before; when that space is too small the box and its button
// move down to make room (4 pixels under the label).
MsgDlgGeometry MsgDlgFitLabel(MsgDlgGeometry g, int wrapped_height);

}  // namespace client
