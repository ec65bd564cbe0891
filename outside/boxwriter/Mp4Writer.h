#pragma once

// One MP4 file written from a mic's encoded frames, over libavformat.
//
// The tracks are fixed with the file's header: at the first video key frame
// that carries SPS and PPS (they become the track's Annex B extradata), or,
// when 2 s of audio came without one, as an audio-only file that drops later
// video. Until then audio waits in a queue, written only into an audio-only
// file.
//
// Both streams are timed by the writer's clock of arrival, which audio and
// video share: so a pause in one of them (the sender's video off, a lost
// stretch) leaves a pause in the file instead of pulling later pictures
// ahead of their sound. Audio runs by its sample count, moved on to the
// arrival clock when it falls behind it by more than a pause (a gap in the
// sound); video runs at 1/10 s per frame number step (1..50) while that stays
// within a frame's jitter of its arrival, else at its arrival.
//
// The file is fragmented (a fragment per key frame, at most 0.5 s each, flushed
// at once), so a process killed mid-recording leaves a playable file up to
// the fragment being gathered.
//
// Threads: any; one mutex orders every call.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

namespace boxwriter {

inline constexpr int32_t kMaxVideoBytes = 230477;
inline constexpr int32_t kMaxAudioBytes = 2048;
inline constexpr int kAudioFrameSamples = 1024;

// The parameter sets of an Annex B frame, each with its start code; empty
// when the frame lacks either.
std::vector<uint8_t> annexb_parameter_sets(std::span<const uint8_t> frame);

// The two-byte AudioSpecificConfig of AAC LC at `rate` with `channels`.
std::vector<uint8_t> aac_config(int32_t rate, int32_t channels);

class Mp4Writer {
 public:
  // Milliseconds of a steady clock; empty: the system's steady clock.
  using Clock = std::function<int64_t()>;

  // Throws nothing; ok() tells whether the file was made: an existing file
  // is never opened.
  Mp4Writer(std::filesystem::path path, int32_t rate, int32_t channels, Clock clock = {});
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  bool ok() const { return pb_ != nullptr; }
  void init();
  void add_audio(const uint8_t* data, int32_t len);
  void add_video(const uint8_t* data, int32_t len, bool key, int32_t frame_no);
  void close();

 private:
  enum class Tracks { Pending, AudioVideo, AudioOnly, Closed };
  bool start(const std::vector<uint8_t>* video_extradata);
  struct Queued {
    int64_t at_ms;
    std::vector<uint8_t> bytes;
  };
  int64_t now_ms() const;
  void start_audio_only();
  void write_audio(const std::vector<uint8_t>& frame, int64_t at_ms);
  void write_pending_video(int64_t next_pts);
  void fail();

  std::mutex mutex_;
  std::filesystem::path path_;
  int32_t rate_;
  int32_t channels_;
  int fd_ = -1;
  AVIOContext* pb_ = nullptr;
  AVFormatContext* oc_ = nullptr;
  Tracks tracks_ = Tracks::Pending;
  int audio_index_ = -1;
  int video_index_ = -1;
  Clock clock_;
  int64_t origin_ms_ = 0;  // the arrival time of the file's start
  std::deque<Queued> queued_audio_;
  int64_t audio_next_ = 0;  // the next audio frame's time, in samples
  // The last video frame waits for the next one, which gives its duration.
  std::vector<uint8_t> held_video_;
  bool held_key_ = false;
  int64_t held_pts_ = 0;  // milliseconds
  bool has_held_ = false;
  int32_t last_frame_no_ = 0;
  int64_t packets_ = 0;
};

}  // namespace boxwriter
