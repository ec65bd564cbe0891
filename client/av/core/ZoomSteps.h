#pragma once

// The zoom window's sizes: enlarging raises the scale by one up to 5,
// shrinking lowers it down to 1; scale 1 shows 264 x 216, 2 shows 365 x 285
// and 3 to 5 show 478 x 372.

namespace av {

struct ZoomSize {
  int width;
  int height;
  bool operator==(const ZoomSize&) const = default;
};

class ZoomSteps {
 public:
  // Each returns whether the scale changed.
  bool Enlarge() {
    if (scale_ > 4) return false;
    ++scale_;
    return true;
  }
  bool Shrink() {
    if (scale_ <= 1) return false;
    --scale_;
    return true;
  }
  int Scale() const { return scale_; }
  ZoomSize Size() const {
    if (scale_ == 1) return {264, 216};
    if (scale_ == 2) return {365, 285};
    return {478, 372};
  }

 private:
  int scale_ = 1;
};

}  // namespace av
