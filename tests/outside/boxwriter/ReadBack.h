/*
 * Opens the file once and walks it in a single pass, so container facts and decoding results end
 * up side by side in one StreamRead per stream, in container order. read_back first fills the
 * formats and opens a decoder for each video stream, then counts and decodes packet by packet, and
 * last flushes the decoders. A file that can't be opened gives an empty vector, so tests check the
 * stream count or the stream_of result first.
 */
#pragma once

// Reads an MP4 file back with libavformat: each stream's kind, format,
// packets and end, and its video decoded with libavcodec.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace boxwriter_test {

struct StreamRead {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0, height = 0, rate = 0, channels = 0;
  int packets = 0;
  double seconds = 0;  // the end of the last packet
  std::vector<int64_t> pts;
  double time_base = 0;  // seconds per pts step
  int decoded = 0;
  // Stays true when nothing was decoded, so it means something only together with the decoded
  // count.
  bool decoded_rising = true;
};

// Reads a file back with libavformat and decodes its video.
inline std::vector<StreamRead> read_back(const std::filesystem::path& file) {
  std::vector<StreamRead> out;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(ic, nullptr);
  std::vector<AVCodecContext*> dec(ic->nb_streams, nullptr);
  // Starting at the lowest value lets the first real timestamp count as rising. A frame without a
  // timestamp carries this same value and so counts as not rising.
  std::vector<int64_t> last_decoded(ic->nb_streams, INT64_MIN);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVCodecParameters* p = ic->streams[i]->codecpar;
    StreamRead s;
    s.type = p->codec_type;
    s.codec = p->codec_id;
    s.width = p->width;
    s.height = p->height;
    s.rate = p->sample_rate;
    s.channels = p->ch_layout.nb_channels;
    s.time_base = av_q2d(ic->streams[i]->time_base);
    out.push_back(s);
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      const AVCodec* c = avcodec_find_decoder(p->codec_id);
      dec[i] = avcodec_alloc_context3(c);
      avcodec_parameters_to_context(dec[i], p);
      avcodec_open2(dec[i], c, nullptr);
    }
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet can release no frame or several, so keep receiving until the decoder has none
  // ready.
  auto drain = [&](unsigned i) {
    while (avcodec_receive_frame(dec[i], frame) == 0) {
      ++out[i].decoded;
      if (frame->best_effort_timestamp <= last_decoded[i]) out[i].decoded_rising = false;
      last_decoded[i] = frame->best_effort_timestamp;
    }
  };
  while (av_read_frame(ic, pkt) >= 0) {
    const unsigned i = static_cast<unsigned>(pkt->stream_index);
    auto& s = out[i];
    ++s.packets;
    s.pts.push_back(pkt->pts);
    // With reordered pictures the last packet read need not end last, hence the maximum.
    s.seconds = std::max(s.seconds, (pkt->pts + pkt->duration) * av_q2d(ic->streams[i]->time_base));
    if (dec[i] != nullptr && avcodec_send_packet(dec[i], pkt) == 0) drain(i);
    av_packet_unref(pkt);
  }
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (dec[i] != nullptr) {
      // A null packet tells the decoder that the input has ended and releases the frames it still
      // holds; without it the decoded count could fall short.
      avcodec_send_packet(dec[i], nullptr);
      drain(i);
      avcodec_free_context(&dec[i]);
    }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return out;
}

// Gives the first stream of that type, or null. The pointer refers into the vector, which must
// outlive it.
inline const StreamRead* stream_of(const std::vector<StreamRead>& v, AVMediaType t) {
  for (const auto& s : v)
    if (s.type == t) return &s;
  return nullptr;
}

}  // namespace boxwriter_test
