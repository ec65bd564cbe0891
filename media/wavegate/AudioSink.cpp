/*
 * Takes queued PCM blocks off a player's ring in one of three ways, chosen by a setting string.
 * Two of the sinks drain the ring inside blocks_queued(), on the player's thread, so the ring is
 * empty again when the call returns. The PortAudio sink ignores that call and pulls samples from
 * its stream callback at the device's pace. Each sink holds a plain reference to the ring, so the
 * ring must outlive it.
 */
#include "media/wavegate/AudioSink.h"

#include <portaudio.h>

#include <cstdio>
#include <string>

#include "media/wavegate/PortAudio.h"
#include "platform/Settings.h"

namespace media {

namespace {

// Plays nothing: every queued block is finished at once.
class NullSink final : public AudioSink {
 public:
  explicit NullSink(WaveOutRing& ring) : ring_(ring) {}
  void blocks_queued() override {
    while (!ring_.oldest().empty()) ring_.finish_oldest();
  }

 private:
  WaveOutRing& ring_;
};

// Writes the lowest bytes of v, least significant first, whatever the host's byte order: 44100
// (0xAC44) in 4 bytes becomes 44 AC 00 00.
void put_le(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

// Appends every queued block to a WAV file and finishes it at once. The
// sizes in the header are written when the sink closes.
class FileSink final : public AudioSink {
 public:
  // Takes over the open file, which the destructor closes. The header written now reserves its 44
  // bytes, so samples can follow at once.
  FileSink(WaveOutRing& ring, std::FILE* file, const OutputFormat& format)
      : ring_(ring), file_(file), format_(format) {
    write_header(format_, 0);
  }
  // The second header has the same length as the first, so it replaces the sizes without touching
  // the samples.
  ~FileSink() override {
    std::fseek(file_, 0, SEEK_SET);
    write_header(format_, data_bytes_);
    std::fclose(file_);
  }
  void blocks_queued() override {
    // The view is fetched again after each finish, because finishing a block makes the next one
    // the oldest.
    for (auto block = ring_.oldest(); !block.empty(); block = ring_.oldest()) {
      // Counts what fwrite reports as written, so a short write does not inflate the size in the
      // header.
      data_bytes_ += static_cast<uint32_t>(std::fwrite(block.data(), 1, block.size(), file_));
      ring_.finish_oldest();
    }
    std::fflush(file_);
  }

 private:
  // Writes a 44-byte PCM header. The RIFF size leaves out its own first 8 bytes, hence 36 plus the
  // data. For 44,100 Hz stereo at 16 bits the block align is 2 * 16 / 8 = 4 and the byte rate
  // 176,400.
  void write_header(const OutputFormat& f, uint32_t data_bytes) {
    const uint32_t block_align = static_cast<uint32_t>(f.channels * f.bits / 8);
    std::fwrite("RIFF", 1, 4, file_);
    put_le(file_, 36 + data_bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file_);
    put_le(file_, 16, 4);
    put_le(file_, 1, 2);
    put_le(file_, static_cast<uint32_t>(f.channels), 2);
    put_le(file_, static_cast<uint32_t>(f.rate), 4);
    put_le(file_, static_cast<uint32_t>(f.rate) * block_align, 4);
    put_le(file_, block_align, 2);
    put_le(file_, static_cast<uint32_t>(f.bits), 2);
    std::fwrite("data", 1, 4, file_);
    put_le(file_, data_bytes, 4);
  }

  WaveOutRing& ring_;
  std::FILE* file_;
  OutputFormat format_;
  uint32_t data_bytes_ = 0;
};

// The default output device through a PortAudio callback stream. The
// callback only reads the ring and advances its done index.
class PortAudioSink final : public AudioSink {
 public:
  explicit PortAudioSink(WaveOutRing& ring) : ring_(ring) {}
  ~PortAudioSink() override {
    if (stream_ != nullptr) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
  }

  // Answers false at the first step that fails; the caller then drops the sink, whose destructor
  // closes a stream that was opened but did not start.
  bool open(const OutputFormat& format) {
    if (!pa_.ok()) return false;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) return false;
    // The ring holds 16-bit stereo whatever was asked for, so a device that
    // refuses the asked depth is retried at 16 bits, as waveOut callers did.
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = format.bits == 16 ? paInt16 : paInt32;
    params.suggestedLatency = info->defaultLowOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &params, format.rate) != paFormatIsSupported) {
      params.sampleFormat = paInt16;
      if (Pa_IsFormatSupported(nullptr, &params, format.rate) != paFormatIsSupported) return false;
    }
    // Set again even if the asked depth passed, since the callback writes int16_t samples.
    params.sampleFormat = paInt16;
    if (Pa_OpenStream(&stream_, nullptr, &params, format.rate, paFramesPerBufferUnspecified, paNoFlag, &callback,
                      this) != paNoError) {
      // Keeps the destructor from closing a stream that never opened.
      stream_ = nullptr;
      return false;
    }
    return Pa_StartStream(stream_) == paNoError;
  }

  // Nothing to do here: the running stream finds new blocks by itself.
  void blocks_queued() override {}

 private:
  static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioSink*>(user);
    fill_from_ring(self->ring_, self->cursor_, static_cast<int16_t*>(output), frames);
    return paContinue;
  }

  PortAudioUse pa_;
  WaveOutRing& ring_;
  // Touched by the stream callback alone, so it needs no lock.
  RingCursor cursor_;
  PaStream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioSink> open_sink(std::string_view setting, WaveOutRing& ring, const OutputFormat& format) {
  if (setting == "null") return std::make_unique<NullSink>(ring);
  if (setting.starts_with("file:")) {
    // Drops the 5 characters of "file:" and makes the terminated copy that fopen needs, as a
    // string_view need not end in a zero. An existing file is overwritten.
    const std::string path(setting.substr(5));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return nullptr;
    return std::make_unique<FileSink>(ring, f, format);
  }
  if (setting == "portaudio") {
    auto sink = std::make_unique<PortAudioSink>(ring);
    if (sink->open(format)) return sink;
  }
  return nullptr;
}

SinkFactory settings_sink_factory() {
  return [](WaveOutRing& ring, const OutputFormat& format) {
    return open_sink(platform::settings()->string("Audio", "Output", "portaudio"), ring, format);
  };
}

}  // namespace media
