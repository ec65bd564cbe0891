#pragma once

// The volume slider's own pictures, drawn in code: the track, the filled
// part, and the thumb in its normal and hot states. A slider uses them
// until a caller sets pictures of its own.

#include <QImage>

namespace client::slider_pictures {

inline constexpr int kThumbSize = 12;
inline constexpr int kTrackHeight = 6;

// A rounded groove `width` pixels long.
QImage Track(int width);
// The same groove, filled with the level colour.
QImage Fill(int width);
// A round thumb; the hot one is lighter, with a ring in the level colour.
QImage Thumb(bool hot);

}  // namespace client::slider_pictures
