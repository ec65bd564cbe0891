/*
 * Plays AAC packets and keeps the spectrum levels that come out of playing them. SetAudioData
 * strips the header and calls the player, which calls back into OnFFTDataRecv on the same thread;
 * GetFFTData reads the stored levels without a lock. A player exists from construction, but frames
 * are dropped until StartReceiveAudio sets active_.
 */
#include "client/av/core/AudioReceiver.h"

#include <algorithm>
#include <cstring>

#include "client/av/net/MediaWire.h"

namespace av {

TAudioReceive::TAudioReceive() { player_ = make_player(); }

TAudioReceive::~TAudioReceive() {
  // Cleared before locking, so a frame waiting for the mutex finds it false and gives up.
  active_.store(false);
  std::lock_guard lock(play_mutex_);
  player_.reset();
}

std::unique_ptr<TAACAudioPlayer> TAudioReceive::make_player() {
  try {
    auto p = std::make_unique<TAACAudioPlayer>([this](const int32_t* fft) { OnFFTDataRecv(fft); });
    p->InitAudioPlayer(22050, 2, 16);
    // Needed for the level bars: OnFFTDataRecv drops levels while FFT() is false.
    p->SetFFT(true);
    ++players_;
    return p;
  } catch (...) {
    return nullptr;
  }
}

int32_t TAudioReceive::StartReceiveAudio() {
  if (active_.load()) return -1;
  {
    // The player is made before active_ is set, so the first frame let in finds it, unless making
    // it failed.
    std::lock_guard lock(play_mutex_);
    if (!player_) player_ = make_player();
  }
  active_.store(true);
  return 0;
}

int32_t TAudioReceive::StopReceiveAudio() {
  if (!active_.exchange(false)) return -1;
  std::unique_ptr<TAACAudioPlayer> old;
  {
    // Waits for a frame being played to finish.
    std::lock_guard lock(play_mutex_);
    // Only moved out under the lock and freed after it, so the mutex is not held while the library
    // tears the player down.
    old = std::move(player_);
  }
  old.reset();
  ClearVolumeData();
  return 0;
}

void TAudioReceive::SetAudioData(const uint8_t* Frame, int32_t FrameSize) {
  if (!active_.load() || Frame == nullptr || FrameSize < avnet::kAudioHeaderSize) return;
  avnet::TAudioFramePackHeader h;
  std::memcpy(&h, Frame, sizeof h);
  // With 316 bytes in the packet and 500 in the header, 300 are played. The 64-bit type keeps a
  // huge header value from turning negative.
  const int64_t n = std::min<int64_t>(h.FrameSize.get(), FrameSize - avnet::kAudioHeaderSize);
  if (n <= 0) return;
  try {
    std::lock_guard lock(play_mutex_);
    // Checked again because a stop may have run while this thread waited for the lock.
    if (!active_.load() || !player_) return;
    player_->AudioPlayData(Frame + avnet::kAudioHeaderSize, static_cast<int32_t>(n));
    ++played_;
    bytes_ += static_cast<uint64_t>(n);
  } catch (...) {
  }
}

int32_t TAudioReceive::GetVolume() {
  if (!active_.load()) return 0;
  int32_t v = 0;
  {
    std::lock_guard lock(play_mutex_);
    v = player_ ? player_->GetVolume() : 0;
  }
  if (v == 0) ClearVolumeData();
  return v;
}

void TAudioReceive::SetVolume(int32_t nVolume) {
  if (!active_.load()) return;
  std::lock_guard lock(play_mutex_);
  if (player_) player_->SetVolume(nVolume);
}

std::array<int32_t, TAudioReceive::kLevels> TAudioReceive::GetFFTData() const {
  std::array<int32_t, kLevels> out{};
  for (size_t i = 0; i < kLevels; ++i) out[i] = levels_[i].load(std::memory_order_relaxed);
  return out;
}

void TAudioReceive::ClearVolumeData() {
  for (size_t i = 0; i < kLevels; ++i) levels_[i].store(0, std::memory_order_relaxed);
}

// Must not lock play_mutex_: the calling thread already holds it, and a std::mutex cannot be taken
// twice.
void TAudioReceive::OnFFTDataRecv(const int32_t* fftOut) {
  // Inside AudioPlayData, under play_mutex_: the player exists.
  if (!player_ || !player_->FFT()) return;
  // Keeps the first 11 of the library's 30 slots.
  for (size_t i = 0; i < kLevels; ++i) levels_[i].store(fftOut[i], std::memory_order_relaxed);
  ++fft_calls_;
}

bool TAudioReceive::has_player() const {
  std::lock_guard lock(play_mutex_);
  return player_ != nullptr;
}

}  // namespace av
