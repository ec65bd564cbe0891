#include "outside/boxwriter/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace boxwriter {

namespace {

constexpr int64_t kFrameMs = 100;  // the capture's fixed 10 frames a second
// Video keeps its frame numbers' spacing while that stays this close to its
// arrival (the jitter of a frame's way here).
constexpr int64_t kVideoJitterMs = 60;
// Audio that arrives this much later than its sample count says follows a
// gap in the sound: it is placed at its arrival.
constexpr int64_t kAudioGapMs = 250;

// Start offsets (past the start code) and ends of the NAL units of a frame.
struct Nal {
  size_t begin;  // the start code's first byte
  size_t payload;
  size_t end;
};

std::vector<Nal> nal_units(std::span<const uint8_t> f) {
  std::vector<Nal> out;
  size_t i = 0;
  const size_t n = f.size();
  auto start_code = [&](size_t at, size_t& len) {
    if (at + 3 <= n && f[at] == 0 && f[at + 1] == 0 && f[at + 2] == 1) {
      len = 3;
      return true;
    }
    if (at + 4 <= n && f[at] == 0 && f[at + 1] == 0 && f[at + 2] == 0 && f[at + 3] == 1) {
      len = 4;
      return true;
    }
    return false;
  };
  while (i < n) {
    size_t len = 0;
    if (start_code(i, len)) {
      if (!out.empty()) out.back().end = i;
      out.push_back({i, i + len, n});
      i += len;
    } else {
      ++i;
    }
  }
  return out;
}

int rate_index(int32_t rate) {
  static constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                       24000, 22050, 16000, 12000, 11025, 8000, 7350};
  for (int i = 0; i < 13; ++i)
    if (kRates[i] == rate) return i;
  return 7;  // 22,050 Hz: our senders' rate
}

}  // namespace

std::vector<uint8_t> annexb_parameter_sets(std::span<const uint8_t> frame) {
  std::vector<uint8_t> sps, pps;
  for (const Nal& u : nal_units(frame)) {
    if (u.payload >= u.end) continue;
    const int type = frame[u.payload] & 0x1F;
    std::vector<uint8_t>* into = type == 7 ? &sps : type == 8 ? &pps : nullptr;
    if (into == nullptr || !into->empty()) continue;
    static constexpr uint8_t kStart[] = {0, 0, 0, 1};
    into->assign(kStart, kStart + 4);
    into->insert(into->end(), frame.begin() + static_cast<ptrdiff_t>(u.payload),
                 frame.begin() + static_cast<ptrdiff_t>(u.end));
  }
  if (sps.empty() || pps.empty()) return {};
  sps.insert(sps.end(), pps.begin(), pps.end());
  return sps;
}

std::vector<uint8_t> aac_config(int32_t rate, int32_t channels) {
  const int ch = channels >= 1 && channels <= 7 ? channels : 2;
  const unsigned v = (2u << 11) | (static_cast<unsigned>(rate_index(rate)) << 7) | (static_cast<unsigned>(ch) << 3);
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
}

namespace {

constexpr int kIoBufferBytes = 64 * 1024;

int write_fd(void* opaque, uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(EIO);
    done += static_cast<int>(n);
  }
  return done;
}

int64_t seek_fd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

Mp4Writer::Mp4Writer(std::filesystem::path path, int32_t rate, int32_t channels, Clock clock)
    : path_(std::move(path)),
      rate_(rate > 0 ? rate : 22050),
      channels_(channels > 0 ? channels : 2),
      clock_(std::move(clock)) {
  // A new file only: a name that is taken (an earlier recording, or one being
  // written now) is refused rather than truncated.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer != nullptr) pb_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &fd_, nullptr, write_fd, seek_fd);
  if (pb_ == nullptr) {
    av_free(buffer);
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

Mp4Writer::~Mp4Writer() { close(); }

int64_t Mp4Writer::now_ms() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Mp4Writer::init() {}

void Mp4Writer::fail() {
  // A writer that cannot go on keeps what it wrote and takes nothing more.
  if (oc_ != nullptr) {
    oc_->pb = nullptr;
    avformat_free_context(oc_);
    oc_ = nullptr;
  }
  tracks_ = Tracks::Closed;
}

bool Mp4Writer::start(const std::vector<uint8_t>* video_extradata) {
  if (avformat_alloc_output_context2(&oc_, nullptr, "mp4", nullptr) < 0 || oc_ == nullptr) {
    oc_ = nullptr;
    fail();
    return false;
  }
  oc_->pb = pb_;
  auto set_extradata = [](AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return false;
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = static_cast<int>(bytes.size());
    return true;
  };
  if (video_extradata != nullptr) {
    AVStream* v = avformat_new_stream(oc_, nullptr);
    if (v == nullptr) return fail(), false;
    v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codecpar->codec_id = AV_CODEC_ID_H264;
    v->codecpar->width = 320;
    v->codecpar->height = 240;
    v->time_base = AVRational{1, 1000};
    if (!set_extradata(v->codecpar, *video_extradata)) return fail(), false;
    video_index_ = v->index;
  }
  AVStream* a = avformat_new_stream(oc_, nullptr);
  if (a == nullptr) return fail(), false;
  a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  a->codecpar->codec_id = AV_CODEC_ID_AAC;
  a->codecpar->sample_rate = rate_;
  av_channel_layout_default(&a->codecpar->ch_layout, channels_);
  a->codecpar->frame_size = kAudioFrameSamples;
  a->time_base = AVRational{1, rate_};
  if (!set_extradata(a->codecpar, aac_config(rate_, channels_))) return fail(), false;
  audio_index_ = a->index;

  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
  av_dict_set(&opts, "frag_duration", "500000", 0);
  av_dict_set(&opts, "flush_packets", "1", 0);
  const int r = avformat_write_header(oc_, &opts);
  av_dict_free(&opts);
  if (r < 0) return fail(), false;
  tracks_ = video_extradata != nullptr ? Tracks::AudioVideo : Tracks::AudioOnly;
  return true;
}

void Mp4Writer::write_audio(const std::vector<uint8_t>& frame, int64_t at_ms) {
  const int64_t arrived = (at_ms - origin_ms_) * rate_ / 1000;  // in samples
  if (arrived - audio_next_ > kAudioGapMs * rate_ / 1000) audio_next_ = arrived;
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr) return;
  if (av_new_packet(pkt, static_cast<int>(frame.size())) == 0) {
    std::memcpy(pkt->data, frame.data(), frame.size());
    pkt->stream_index = audio_index_;
    const AVRational tb = oc_->streams[audio_index_]->time_base;
    pkt->pts = pkt->dts = av_rescale_q(audio_next_, AVRational{1, rate_}, tb);
    pkt->duration = av_rescale_q(kAudioFrameSamples, AVRational{1, rate_}, tb);
    pkt->flags = AV_PKT_FLAG_KEY;
    audio_next_ += kAudioFrameSamples;
    if (av_interleaved_write_frame(oc_, pkt) == 0) ++packets_;
  }
  av_packet_free(&pkt);
}

void Mp4Writer::write_pending_video(int64_t next_pts) {
  if (!has_held_) return;
  has_held_ = false;
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr) return;
  if (av_new_packet(pkt, static_cast<int>(held_video_.size())) == 0) {
    std::memcpy(pkt->data, held_video_.data(), held_video_.size());
    pkt->stream_index = video_index_;
    const AVRational tb = oc_->streams[video_index_]->time_base;
    const AVRational ours{1, 1000};
    pkt->pts = pkt->dts = av_rescale_q(held_pts_, ours, tb);
    pkt->duration = av_rescale_q(next_pts - held_pts_, ours, tb);
    if (held_key_) pkt->flags = AV_PKT_FLAG_KEY;
    if (av_interleaved_write_frame(oc_, pkt) == 0) ++packets_;
  }
  av_packet_free(&pkt);
}

void Mp4Writer::add_audio(const uint8_t* data, int32_t len) {
  if (data == nullptr || len <= 0 || len > kMaxAudioBytes) return;
  std::lock_guard lock(mutex_);
  if (!ok()) return;
  std::vector<uint8_t> frame(data, data + len);
  const int64_t at = now_ms();
  switch (tracks_) {
    case Tracks::Pending:
      queued_audio_.push_back({at, std::move(frame)});
      // 2 s of audio and still no key frame: the file holds audio only.
      if (static_cast<int64_t>(queued_audio_.size()) * kAudioFrameSamples >= 2LL * rate_) start_audio_only();
      break;
    case Tracks::AudioVideo:
    case Tracks::AudioOnly:
      write_audio(frame, at);
      break;
    case Tracks::Closed:
      break;
  }
}

void Mp4Writer::start_audio_only() {
  if (!queued_audio_.empty()) {
    origin_ms_ = queued_audio_.front().at_ms;
    if (start(nullptr)) {
      for (const auto& q : queued_audio_) write_audio(q.bytes, q.at_ms);
    }
  }
  queued_audio_.clear();
}

void Mp4Writer::add_video(const uint8_t* data, int32_t len, bool key, int32_t frame_no) {
  if (data == nullptr || len <= 0 || len > kMaxVideoBytes) return;
  std::lock_guard lock(mutex_);
  if (!ok()) return;
  const std::span<const uint8_t> frame(data, static_cast<size_t>(len));
  const int64_t at = now_ms();
  if (tracks_ == Tracks::Pending) {
    if (!key) return;
    const auto sets = annexb_parameter_sets(frame);
    if (sets.empty()) return;
    // Audio that came before the picture has nothing to line up with.
    queued_audio_.clear();
    origin_ms_ = at;
    if (!start(&sets)) return;
    held_video_.assign(frame.begin(), frame.end());
    held_key_ = true;
    held_pts_ = 0;
    has_held_ = true;
    last_frame_no_ = frame_no;
    return;
  }
  if (tracks_ != Tracks::AudioVideo) return;
  const int64_t step = static_cast<int64_t>(frame_no) - last_frame_no_;
  const int64_t counted = held_pts_ + ((step >= 1 && step <= 50) ? step : 1) * kFrameMs;
  const int64_t arrived = at - origin_ms_;
  int64_t pts = counted;
  if (counted < arrived - kVideoJitterMs || counted > arrived + kVideoJitterMs) pts = arrived;
  if (pts <= held_pts_) pts = held_pts_ + 1;
  last_frame_no_ = frame_no;
  write_pending_video(pts);
  held_video_.assign(frame.begin(), frame.end());
  held_key_ = key;
  held_pts_ = pts;
  has_held_ = true;
}

void Mp4Writer::close() {
  std::lock_guard lock(mutex_);
  if (pb_ == nullptr) return;
  if (tracks_ == Tracks::Pending) start_audio_only();
  if (oc_ != nullptr) {
    if (tracks_ == Tracks::AudioVideo) write_pending_video(held_pts_ + kFrameMs);
    av_write_trailer(oc_);
    oc_->pb = nullptr;
    avformat_free_context(oc_);
    oc_ = nullptr;
  }
  avio_flush(pb_);
  av_freep(&pb_->buffer);
  avio_context_free(&pb_);
  ::close(fd_);
  fd_ = -1;
  // Only the file this writer made is ever removed.
  if (packets_ == 0) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  tracks_ = Tracks::Closed;
}

}  // namespace boxwriter
