#include "outside/tunedeck/MixerBackend.h"

namespace tunedeck {

namespace {
bool valid(int line) {
  return line >= 0 && line < 5;
}
}  // namespace

MemoryMixer::MemoryMixer(std::array<std::optional<VolumeRange>, 5> ranges) : ranges_(ranges) {
  for (int line = 0; line < 5; ++line) values_[line] = ranges_[line] ? ranges_[line]->min : 0;
}

std::optional<VolumeRange> MemoryMixer::range(int line) {
  return valid(line) ? ranges_[line] : std::nullopt;
}

std::optional<long> MemoryMixer::get(int line) {
  if (!range(line)) return std::nullopt;
  return values_[line];
}

bool MemoryMixer::set(int line, long raw) {
  const auto r = range(line);
  if (!r || raw < r->min || raw > r->max) return false;
  values_[line] = raw;
  return true;
}

bool MemoryMixer::select_source(Source source) {
  selected_ = source;
  return true;
}

}  // namespace tunedeck
