#include "outside/tunedeck/VolumeSet.h"

#include <algorithm>
#include <cstdio>

namespace tunedeck {

long to_raw(int32_t value, int32_t top, VolumeRange range) {
  const long long span = static_cast<long long>(range.max) - range.min;
  return static_cast<long>(range.min + (span * value + top / 2) / top);
}

int32_t from_raw(long raw, int32_t top, VolumeRange range) {
  const long long span = static_cast<long long>(range.max) - range.min;
  if (span <= 0) return 0;
  const long long offset = std::clamp<long long>(static_cast<long long>(raw) - range.min, 0, span);
  return static_cast<int32_t>((offset * top + span / 2) / span);
}

VolumeSet::VolumeSet(std::unique_ptr<MixerBackend> mixer, std::string card)
    : mixer_(std::move(mixer)), card_(std::move(card)) {}

bool VolumeSet::usable() {
  if (mixer_) return true;
  if (!told_) {
    told_ = true;
    std::fprintf(stderr, "Tunedeck: no mixer on sound card \"%s\"; volume settings have no effect\n", card_.c_str());
  }
  return false;
}

int32_t VolumeSet::select(Source source) {
  std::lock_guard lock(mutex_);
  if (!usable()) return 0;
  return mixer_->select_source(source) ? 1 : 0;
}

int32_t VolumeSet::write(int32_t line, int32_t value, int32_t top) {
  std::lock_guard lock(mutex_);
  if (!usable() || line < 0 || line >= client::kAVSetLines) return 0;
  const auto range = mixer_->range(line);
  if (!range) return 0;
  return mixer_->set(line, to_raw(std::clamp(value, 0, top), top, *range)) ? 1 : 0;
}

int32_t VolumeSet::read(int32_t line, int32_t top) {
  std::lock_guard lock(mutex_);
  if (!usable() || line < 0 || line >= client::kAVSetLines) return 0;
  const auto range = mixer_->range(line);
  const auto raw = mixer_->get(line);
  if (!range || !raw) return 0;
  return from_raw(*raw, top, *range);
}

}  // namespace tunedeck
