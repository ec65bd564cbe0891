#pragma once

// Cutting an encoded video frame into slices of at most 900 bytes, and
// putting the slices of a frame back together on the receiving side.

#include <cstdint>
#include <memory>

#include "client/av/net/MediaWire.h"

namespace avnet {

class TVideoSplitPackage {
 public:
  TVideoSplitPackage();

  // `sp` holds a 23-byte header and the frame (`sSize` = 23 + frame length).
  // Cuts slice `AIndex` (from 0) into the object's buffer: false when there is
  // no such slice. A frame whose length is a multiple of 900 ends with a slice
  // that carries no data.
  bool SplitePackage(const uint8_t* sp, int32_t sSize, bool& HasNext, int32_t& ASizeObj,
                     const uint8_t*& AFrameDataObj, int32_t AIndex);

 private:
  std::unique_ptr<uint8_t[]> buf_;
};

class TVideoCombinPackage {
 public:
  TVideoCombinPackage();

  // Adds one slice (23-byte header + data). True with the whole frame (its
  // header and `FrameSize` bytes) when this slice completes it. A slice whose
  // sizes do not fit the frame being rebuilt (data past `FrameSize`, a
  // `FrameSize` that changes between slices or exceeds 230,477 bytes)
  // abandons that frame: its later slices are ignored.
  bool CombinPackage(const uint8_t* AFrameDataSou, int32_t ASizeSou, int32_t& ASizeObj,
                     const uint8_t*& AFrameDataObj);

  // Forgets the frame being rebuilt.
  void Reset();

  // Slices refused because their frame was abandoned or never fitted.
  uint64_t abandoned_slices() const { return abandoned_; }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  uint32_t now_index_ = 0xFFFFFFFF;
  int32_t has_receive_ = 0;
  int32_t frame_size_ = 0;
  bool valid_ = false;
  uint64_t abandoned_ = 0;
};

}  // namespace avnet
