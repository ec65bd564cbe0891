#include "client/av/net/VideoSlices.h"

#include <cstring>

namespace avnet {

// Both buffers are written before any byte of them is read; left unfilled,
// their pages cost nothing until a frame uses them.
TVideoSplitPackage::TVideoSplitPackage() : buf_(std::make_unique_for_overwrite<uint8_t[]>(kFrameBufferSize)) {}

bool TVideoSplitPackage::SplitePackage(const uint8_t* sp, int32_t sSize, bool& HasNext, int32_t& ASizeObj,
                                       const uint8_t*& AFrameDataObj, int32_t AIndex) {
  HasNext = false;
  ASizeObj = 0;
  AFrameDataObj = nullptr;
  if (sp == nullptr || AIndex < 0 || sSize < kVideoHeaderSize || sSize > kFrameBufferSize) return false;
  const int64_t offset = int64_t{AIndex} * kSliceSize;
  if (sSize < offset + kVideoHeaderSize) return false;
  TVideoFramePackHeader h;
  std::memcpy(&h, sp, sizeof h);
  int32_t small = kSliceSize;
  if (sSize - kVideoHeaderSize < offset + kSliceSize) {
    small = static_cast<int32_t>(sSize - offset - kVideoHeaderSize);
  } else {
    HasNext = true;
  }
  h.SmallPackSize = small;
  std::memcpy(buf_.get(), &h, sizeof h);
  std::memcpy(buf_.get() + kVideoHeaderSize, sp + kVideoHeaderSize + offset, static_cast<size_t>(small));
  ASizeObj = small + kVideoHeaderSize;
  AFrameDataObj = buf_.get();
  return true;
}

TVideoCombinPackage::TVideoCombinPackage() : buf_(std::make_unique_for_overwrite<uint8_t[]>(kFrameBufferSize)) {}

void TVideoCombinPackage::Reset() {
  now_index_ = 0xFFFFFFFF;
  has_receive_ = 0;
  frame_size_ = 0;
  valid_ = false;
}

bool TVideoCombinPackage::CombinPackage(const uint8_t* AFrameDataSou, int32_t ASizeSou, int32_t& ASizeObj,
                                        const uint8_t*& AFrameDataObj) {
  ASizeObj = 0;
  AFrameDataObj = nullptr;
  const auto h = read_front<TVideoFramePackHeader>({AFrameDataSou, AFrameDataSou ? size_t(ASizeSou > 0 ? ASizeSou : 0) : 0});
  if (!h) return false;
  const int32_t small = h->SmallPackSize;
  const int32_t frame = h->FrameSize;
  if (small < 0 || small != ASizeSou - kVideoHeaderSize) return false;
  const auto index = static_cast<uint32_t>(h->FrameIndex.get());
  if (index != now_index_) {
    now_index_ = index;
    has_receive_ = 0;
    frame_size_ = frame;
    valid_ = frame >= 0 && frame <= kMaxFrameSize && small <= frame;
    if (!valid_) {
      ++abandoned_;
      return false;
    }
    std::memcpy(buf_.get(), AFrameDataSou, static_cast<size_t>(ASizeSou));
    has_receive_ = small;
  } else {
    if (!valid_) {
      ++abandoned_;
      return false;
    }
    if (frame != frame_size_ || int64_t{has_receive_} + small > frame_size_) {
      valid_ = false;
      ++abandoned_;
      return false;
    }
    std::memcpy(buf_.get() + kVideoHeaderSize + has_receive_, AFrameDataSou + kVideoHeaderSize,
                static_cast<size_t>(small));
    has_receive_ += small;
  }
  if (has_receive_ != frame_size_) return false;
  ASizeObj = frame_size_ + kVideoHeaderSize;
  AFrameDataObj = buf_.get();
  return true;
}

}  // namespace avnet
