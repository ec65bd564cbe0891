#pragma once

// The audio end of a receive engine: plays the AAC frames the audio cache
// gives out through a player of the audio library and keeps the latest
// spectrum levels for the level bars.
//
// Threads: SetAudioData (and with it the library's spectrum callback) on the
// audio cache's output thread; everything else on the user-interface thread.
// One mutex is held around each play and around freeing the player, so a
// stop never frees a player a frame is still being played on. The levels
// are relaxed atomics: a torn set only affects one drawing of the bars.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "client/av/core/AudioPlayback.h"

namespace av {

class TAudioReceive {
 public:
  static constexpr size_t kLevels = 11;

  TAudioReceive();
  ~TAudioReceive();
  TAudioReceive(const TAudioReceive&) = delete;
  TAudioReceive& operator=(const TAudioReceive&) = delete;

  // 0, or -1 when already active.
  int32_t StartReceiveAudio();
  // 0, or -1 when not active. Frees the player; the next start makes a new one.
  int32_t StopReceiveAudio();
  // Plays the encoded bytes behind the 16-byte audio header: the header's
  // FrameSize of them, never more than the packet holds.
  void SetAudioData(const uint8_t* Frame, int32_t FrameSize);
  // The player's volume while active (0 also clears the levels); else 0.
  int32_t GetVolume();
  void SetVolume(int32_t nVolume);
  std::array<int32_t, kLevels> GetFFTData() const;
  void ClearVolumeData();
  bool AudioActive() const { return active_.load(); }

  // Frames and bytes handed to the library, spectrum callbacks kept, and
  // players made so far (tests).
  uint64_t frames_played() const { return played_.load(); }
  uint64_t bytes_played() const { return bytes_.load(); }
  uint64_t fft_calls() const { return fft_calls_.load(); }
  uint64_t players_made() const { return players_.load(); }
  bool has_player() const;

 private:
  std::unique_ptr<TAACAudioPlayer> make_player();
  void OnFFTDataRecv(const int32_t* fftOut);

  mutable std::mutex play_mutex_;  // the player, while a frame plays or it is freed
  std::unique_ptr<TAACAudioPlayer> player_;
  std::atomic<bool> active_{false};
  std::array<std::atomic<int32_t>, 32> levels_{};
  std::atomic<uint64_t> played_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> fft_calls_{0};
  std::atomic<uint64_t> players_{0};
};

}  // namespace av
