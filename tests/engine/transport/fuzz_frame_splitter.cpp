// Feeds arbitrary bytes to the frame splitter in arbitrary chunks and checks
// it against a straightforward whole-stream parse: the same packets, in order,
// each whole and no larger than the maximum, and the same verdict on a bad
// header. The first byte of the input picks the chunk sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/transport/FrameSplitter.h"

using transport::FrameSplitter;

namespace {

struct Reference {
  std::vector<std::pair<size_t, size_t>> packets;  // offset, size
  bool oversize = false;
  uint32_t bad_length = 0;
};

Reference parse_whole(std::span<const uint8_t> s) {
  Reference r;
  size_t at = 0;
  while (s.size() - at >= FrameSplitter::kHeaderSize) {
    const uint32_t len = FrameSplitter::data_len(s.data() + at);
    if (len > FrameSplitter::kMaxBody) {
      r.oversize = true;
      r.bad_length = len;
      break;
    }
    const uint64_t total = uint64_t{len} + FrameSplitter::kHeaderSize;
    if (s.size() - at < total) break;
    r.packets.emplace_back(at, static_cast<size_t>(total));
    at += static_cast<size_t>(total);
  }
  return r;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  std::span<const uint8_t> stream(data + 1, size - 1);
  const Reference want = parse_whole(stream);

  FrameSplitter splitter;
  size_t next = 0;  // index into want.packets
  auto deliver = [&](const uint8_t* p, size_t n) {
    check(n >= FrameSplitter::kHeaderSize && n <= FrameSplitter::kMaxPacket);
    check(next < want.packets.size());
    const auto [at, len] = want.packets[next++];
    check(n == len && std::memcmp(p, stream.data() + at, n) == 0);
  };
  FrameSplitter::Result result = FrameSplitter::Result::kOk;
  size_t at = 0;
  uint32_t state = seed | 1u;
  while (at < stream.size()) {
    state = state * 1103515245u + 12345u;
    size_t chunk = 1 + (state >> 16) % (seed < 128 ? 64 : 1500);
    if (chunk > stream.size() - at) chunk = stream.size() - at;
    result = splitter.Feed(stream.subspan(at, chunk), deliver);
    at += chunk;
  }
  check(next == want.packets.size());
  check((result == FrameSplitter::Result::kOversize) == want.oversize);
  check(splitter.bad_length() == want.bad_length);
  check(splitter.buffered() <= FrameSplitter::kMaxPacket);
  return 0;
}
