// The fake media centre, relay and loss link against plain loopback sockets.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "tests/peer/DemoLecturer.h"
#include "tests/peer/LossyLink.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Quiet.h"
#include "tests/peer/Relay.h"
#include "tests/peer/UdpPort.h"

using namespace fakepeer;

namespace {

// A loopback socket that keeps what it hears.
struct Client {
  struct Item {
    Endpoint from;
    Bytes bytes;
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<Item> items;
  // Declared last, so it is built after the mutex, condition and list that its callback uses, and
  // destroyed before them.
  UdpPort port;

  explicit Client(const std::string& ip = "127.0.0.1")
      : port([this](const Endpoint& from, std::span<const uint8_t> d) {
          std::lock_guard lock(m);
          // The span is just a view of the received data, so the bytes are copied before they are
          // stored.
          items.push_back({from, Bytes(d.begin(), d.end())});
          cv.notify_all();
        }, ip) {}

  // A failed ASSERT here marks the test as failed but returns from this method alone; the calling
  // test goes on.
  void send(const Endpoint& to, const Bytes& d) { ASSERT_TRUE(port.send_to(to, d)); }
  // Waits for at least n datagrams since the client was made, not for n new ones. It returns false
  // after 20 seconds.
  bool wait_for(size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return items.size() >= n; });
  }
  // Returns a copy, so a test can compare at leisure while more datagrams arrive. Items are only
  // appended, so the size of an earlier snapshot marks where newer ones begin.
  std::vector<Item> snapshot() {
    std::lock_guard lock(m);
    return items;
  }
};

bool all_zero(const Bytes& d, size_t from) {
  for (size_t i = from; i < d.size(); ++i) {
    if (d[i] != 0) return false;
  }
  return true;
}

}  // namespace

// The lecturer's tone, decoded again: most of its power at the tone asked
// for (李老师's 660 Hz, the studio's 440 Hz), between the beeps.
namespace tone {

// Power of `hz` in the samples (Goertzel).
double power_at(const std::vector<float>& x, double hz) {
  // The recurrence acts as a resonator at hz for 22,050 samples per second, and s1 and s2 hold its
  // last two outputs. The result is not divided by the number of samples, so powers can be
  // compared only between blocks of equal length.
  const double k = 2.0 * std::cos(2.0 * M_PI * hz / 22050.0);
  double s1 = 0, s2 = 0;
  for (const float v : x) {
    const double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

std::vector<float> decoded(double tone_hz) {
  fakepeer::LecturerAudio enc(tone_hz);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 22050;
  av_channel_layout_default(&ctx->ch_layout, 2);
  // In bits this is 00010 0111 0010 000: object type 2 (AAC LC), rate index 7 (22,050 Hz), 2
  // channels.
  const uint8_t config[2] = {0x13, 0x90};  // AAC LC, 22,050 Hz, stereo
  // FFmpeg may read past the end of extradata, so zeroed padding follows the two bytes. The block
  // must come from its own allocator, since avcodec_free_context frees it.
  ctx->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy(config, config + 2, ctx->extradata);
  ctx->extradata_size = 2;
  std::vector<float> out;
  // The empty result is caught by the caller's check on the number of samples.
  if (avcodec_open2(ctx, codec, nullptr) < 0) return out;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // An AAC LC frame holds 1024 samples, so 40 frames give at most 40,960 samples, about 1.9
  // seconds.
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> f = enc.next();
    // The encoder can return nothing for a call, and such a turn is skipped.
    if (f.empty()) continue;
    av_new_packet(pkt, static_cast<int>(f.size()));
    std::copy(f.begin(), f.end(), pkt->data);
    if (avcodec_send_packet(ctx, pkt) == 0) {
      // One packet may yield no frame or several, so the decoder is drained before the next
      // packet.
      while (avcodec_receive_frame(ctx, frame) == 0) {
        // The AAC decoder puts out planar floats, so the first plane is the left channel alone and
        // nb_samples counts that channel's samples.
        const auto* left = reinterpret_cast<const float*>(frame->data[0]);
        out.insert(out.end(), left, left + frame->nb_samples);
      }
    }
    // Releases the buffer that av_new_packet allocated for this turn; the packet itself is used
    // again.
    av_packet_unref(pkt);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return out;
}

}  // namespace tone

TEST(LecturerAudio, TheToneAskedForBetweenTheBeeps) {
  for (const double hz : {440.0, 660.0}) {
    SCOPED_TRACE(hz);
    const std::vector<float> x = tone::decoded(hz);
    // Past the first beep (the first 1/20 s) and the decoder's start.
    ASSERT_GT(x.size(), 22050u / 2);
    // Samples 4096 to 8191 run from about 0.19 to 0.37 s, well past the 0.05 s beep. The size
    // check above guarantees more than 11,025 samples, so the range exists.
    const std::vector<float> quiet(x.begin() + 4096, x.begin() + 4096 + 4096);
    const double other = hz == 440.0 ? 660.0 : 440.0;
    // Both powers come from the same 4096 samples, so their ratio is meaningful. A factor of 100
    // is 20 dB.
    EXPECT_GT(tone::power_at(quiet, hz), 100 * tone::power_at(quiet, other));
  }
}

TEST(MediaBytes, MessagesFollowTheTables) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t length;
    int32_t cmd;
    // The first byte after the message's fields; from there to the end the message must be zero.
    // In the 5016 row the command takes 4 bytes and the result 1, so zeros start at 5.
    size_t zero_from;
  };
  const std::vector<Case> cases = {
      {"5015", sender_register(0x01020304), 28, 5015, 8},
      {"5016", sender_answer(7), 29, 5016, 5},
      {"3519", viewer_register(3, 0x01020304), 30, 3519, 10},
      {"3517", viewer_answer(ip_value("10.1.2.3"), 4567), 218, 3517, 18},
      {"3016", channel_mask(0xFFFFFF), 37, 3016, 12},
      {"3017", leave_relay(), 28, 3017, 4},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.bytes.size(), c.length) << c.name;
    EXPECT_EQ(command_of(c.bytes, c.length), c.cmd) << c.name;
    // The command is recognised only at its exact length: asking for one byte more must give
    // nothing.
    EXPECT_FALSE(command_of(c.bytes, c.length + 1)) << c.name;
    EXPECT_TRUE(all_zero(c.bytes, c.zero_from)) << c.name;
  }
  const BodyView answer(cases[3].bytes);
  EXPECT_EQ(answer.ip(12), "10.1.2.3");
  EXPECT_EQ(answer.u16(16), 4567);
  EXPECT_EQ(BodyView(cases[2].bytes).u16(4), 3);
  EXPECT_EQ(BodyView(cases[2].bytes).u32(6), 0x01020304u);

  const Bytes payload = {1, 2, 3};
  const Bytes data = channel_packet(0xFFFFFFFA, 32, payload);
  // Integers are little-endian: a 4-byte marker, the sequence 0xFFFFFFFA as FA FF FF FF, the
  // payload length 3 in two bytes, channel 32, then the payload.
  EXPECT_EQ(data, (Bytes{0x67, 0x45, 0x23, 0xF1, 0xFA, 0xFF, 0xFF, 0xFF, 3, 0, 32, 1, 2, 3}));
  const auto c = read_channel_packet(data);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->seq, 0xFFFFFFFAu);
  EXPECT_EQ(c->channel, 32);
  Bytes longer = data;
  // With one extra byte the length field no longer matches the datagram, so it must be refused.
  longer.push_back(0);
  EXPECT_FALSE(read_channel_packet(longer));
  // A request has a marker of its own, then the sequence in 4 bytes and the channel in 1, which
  // makes 9 bytes.
  EXPECT_EQ(request_packet(5, 2), (Bytes{0x21, 0x43, 0x65, 0xF7, 5, 0, 0, 0, 2}));
  EXPECT_TRUE(read_request(request_packet(5, 2)));
  EXPECT_FALSE(read_request(data));
}

TEST(MediaBytes, VideoSlicesCarryThePatternAndEndEmptyOnAMultipleOf900) {
  struct Case {
    size_t size;
    std::vector<int32_t> slices;
  };
  // A slice shorter than 900 bytes ends the frame. So 1801 gives 900 + 900 + 1, while 900 needs an
  // empty slice after the full one, and an empty frame is still one empty slice.
  for (const Case& c : std::vector<Case>{{0, {0}}, {899, {899}}, {900, {900, 0}}, {1801, {900, 900, 1}}}) {
    const auto s = video_slices(9, 100, true, c.size);
    ASSERT_EQ(s.size(), c.slices.size()) << c.size;
    Bytes joined;
    for (size_t k = 0; k < s.size(); ++k) {
      const BodyView v(s[k]);
      EXPECT_EQ(v.i32(0), 9991);
      EXPECT_EQ(v.i32(4), 9);
      // The slices are numbered upwards from the given 100, so 1801 bytes use 100, 101 and 102.
      EXPECT_EQ(v.u32(10), 100 + k);
      EXPECT_EQ(v.u8(14), 130);
      EXPECT_EQ(v.i32(15), static_cast<int32_t>(c.size));
      EXPECT_EQ(v.i32(19), c.slices[k]);
      // The first 23 bytes are the slice header, with the frame's size at 15 and the slice's own
      // size at 19. The joined rest must equal the whole frame.
      joined.insert(joined.end(), s[k].begin() + 23, s[k].end());
    }
    EXPECT_EQ(joined, pattern_bytes(9, c.size));
  }
  const Bytes a = audio_frame(4, 77, 10);
  EXPECT_EQ(BodyView(a).i32(12), 10);
  EXPECT_EQ(Bytes(a.begin() + 16, a.end()), pattern_bytes(4, 10));
}

TEST(LossyLink, ForwardsBothWaysAndDropsByRule) {
  Client server;
  LossyLink link(server.port.local(), 1);
  Client client;
  // A rule names direction, kind, sequence, channel and occurrence, and drops unless another fate
  // is given. Channel 0 matches the channel 1 packets sent here, and occurrence 0 matches each
  // repeat, as the two dropped requests show.
  link.add_rule({LossyLink::Dir::Up, LossyLink::Kind::Data, 1, 0, 1});        // original of 1
  link.add_rule({LossyLink::Dir::Up, LossyLink::Kind::Request, 7, 2, 0});     // every request for 2:7
  link.add_rule({LossyLink::Dir::Down, LossyLink::Kind::Data, 3, 0, 2});      // first answer for 3
  for (uint32_t s = 0; s < 3; ++s) client.send(link.client_side(), channel_packet(s, 1, Bytes{1}));
  client.send(link.client_side(), channel_packet(1, 1, Bytes{1}));  // its retransmission passes
  client.send(link.client_side(), request_packet(7, 2));
  client.send(link.client_side(), request_packet(7, 2));
  client.send(link.client_side(), request_packet(7, 1));
  // Seven datagrams go up and three are dropped: the original of 1 and both requests for sequence
  // 7 on channel 2. The last one sent passes, so the fourth arrival comes after those drops were
  // decided.
  ASSERT_TRUE(server.wait_for(4));
  const auto up = server.snapshot();
  EXPECT_EQ(up[0].bytes, channel_packet(0, 1, Bytes{1}));
  EXPECT_EQ(up[1].bytes, channel_packet(2, 1, Bytes{1}));
  EXPECT_EQ(up[2].bytes, channel_packet(1, 1, Bytes{1}));
  EXPECT_EQ(up[3].bytes, request_packet(7, 1));
  // The server sees the link's own address as the sender, so its answers go back through the link
  // and meet the downward rules.
  EXPECT_EQ(up[0].from, link.server_side());
  // Down: to the client's address, the original passes, the first repeat not.
  for (int i = 0; i < 3; ++i) server.send(link.server_side(), channel_packet(3, 1, Bytes{2}));
  ASSERT_TRUE(client.wait_for(2));
  EXPECT_EQ(client.snapshot()[1].from, link.client_side());
  const auto log = link.log();
  // Seven datagrams up and three down, with the dropped ones logged as well.
  ASSERT_EQ(log.size(), 10u);
  std::vector<LossyLink::Fate> fates;
  for (const auto& d : log) fates.push_back(d.fate);
  using F = LossyLink::Fate;
  EXPECT_EQ(fates, (std::vector<F>{F::Pass, F::Drop, F::Pass, F::Pass, F::Drop, F::Drop, F::Pass, F::Pass, F::Drop,
                                   F::Pass}));
  // Entry 3 is sequence 1 sent again, so the count of repeats goes on after a drop. Entry 9 is the
  // third copy sent down.
  EXPECT_EQ(log[3].occurrence, 2u);
  EXPECT_EQ(log[4].kind, LossyLink::Kind::Request);
  EXPECT_EQ(log[9].occurrence, 3u);
}

TEST(LossyLink, FatesDependOnSeedBytesAndOccurrenceOnly) {
  // The same datagrams through two links with one seed, in a different
  // order and from different threads' timing, meet the same fates; another
  // seed meets others. Rates hold over a few thousand datagrams.
  auto run = [](uint64_t seed, bool reversed) {
    Client server;
    LossyLink link(server.port.local(), seed);
    // The rates are for drop, duplicate and hold, in that order.
    link.set_rates(LossyLink::Dir::Up, {0.05, 0.01, 0.01});
    Client client;
    std::vector<Bytes> sent;
    // Each sequence is sent once, so the datagrams all differ and their fates can be compared by
    // channel and sequence.
    for (uint32_t s = 0; s < 3000; ++s) sent.push_back(channel_packet(s, 1 + s % 2, Bytes(10, uint8_t(s))));
    if (reversed) std::reverse(sent.begin(), sent.end());
    const auto count = [&] {
      // Handled is read before sent on purpose. Both totals only grow, so if they match, nothing
      // was on its way at the first reading. The other way round, a datagram sent and handled
      // between the two readings could hide one still in flight.
      const uint64_t handled = server.port.handled() + link.handled();
      return std::pair(client.port.sent() + link.sent(), handled);
    };
    // In batches: a socket's buffer holds a few hundred datagrams at most.
    for (size_t i = 0; i < sent.size(); ++i) {
      client.send(link.client_side(), sent[i]);
      if (i % 50 == 49) {
        EXPECT_TRUE(wait_quiet(count));
      }
    }
    EXPECT_TRUE(wait_quiet(count));
    // A datagram held near the end may have no later ones to follow, so it is let go here. The
    // second wait covers its arrival.
    link.flush();
    EXPECT_TRUE(wait_quiet(count));
    std::map<std::pair<uint8_t, uint32_t>, LossyLink::Fate> fates;
    // The map is ordered by channel and sequence, which removes the sending order from the
    // comparison between runs.
    for (const auto& d : link.log()) fates[{d.channel, d.seq}] = d.fate;
    size_t arrived = server.snapshot().size();
    return std::pair(fates, arrived);
  };
  const auto [a, arrived_a] = run(42, false);
  const auto [b, arrived_b] = run(42, true);
  const auto [c, arrived_c] = run(43, false);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(arrived_a, arrived_b);
  std::map<LossyLink::Fate, int> n;
  for (const auto& [k, f] : a) ++n[f];
  EXPECT_GT(n[LossyLink::Fate::Drop], 100);  // 5 % of 3000 is 150
  EXPECT_LT(n[LossyLink::Fate::Drop], 210);
  // At 1 % of 3000 about 30 are expected, so the bound of 10 leaves wide room for chance.
  EXPECT_GT(n[LossyLink::Fate::Duplicate], 10);
  EXPECT_GT(n[LossyLink::Fate::Hold], 10);
  // A dropped datagram arrives zero times, a duplicated one twice, and a held one once after the
  // flush.
  EXPECT_EQ(arrived_a, 3000u - n[LossyLink::Fate::Drop] + n[LossyLink::Fate::Duplicate]);
}

TEST(LossyLink, RulesDuplicateAndHoldChosenDatagrams) {
  Client server;
  LossyLink link(server.port.local(), 5);
  Client client;
  // Here the rules name a fate explicitly: the first copy of sequence 0 is doubled and the first
  // copy of sequence 1 is held.
  link.add_rule({LossyLink::Dir::Up, LossyLink::Kind::Data, 0, 1, 1, LossyLink::Fate::Duplicate});
  link.add_rule({LossyLink::Dir::Up, LossyLink::Kind::Data, 1, 1, 1, LossyLink::Fate::Hold});
  const auto count = [&] {
    const uint64_t handled = server.port.handled() + link.handled();
    return std::pair(client.port.sent() + link.sent(), handled);
  };
  for (uint32_t s = 0; s < 6; ++s) client.send(link.client_side(), channel_packet(s, 1, Bytes{}));
  ASSERT_TRUE(wait_quiet(count));
  link.flush();
  ASSERT_TRUE(wait_quiet(count));
  std::vector<uint32_t> order;
  for (const auto& item : server.snapshot()) order.push_back(read_channel_packet(item.bytes)->seq);
  // Six sent plus one duplicate; holding changes the order, not the count.
  ASSERT_EQ(order.size(), 7u);
  EXPECT_EQ(order[0], 0u);
  EXPECT_EQ(order[1], 0u);  // twice
  EXPECT_EQ(std::count(order.begin(), order.end(), 1u), 1);
  EXPECT_NE(order[2], 1u);  // behind 1 to 3 later ones
  const auto at = std::find(order.begin(), order.end(), 1u) - order.begin();
  // The doubled 0 fills places 0 and 1. Held behind one later datagram the order is 0 0 2 1, which
  // is place 3; behind three it is 0 0 2 3 4 1, which is place 5.
  EXPECT_GE(at, 3);
  EXPECT_LE(at, 5);
}

TEST(LossyLink, HeldDatagramGoesAfterLaterOnesOrOnFlush) {
  Client server;
  Client client;
  // Find a seed that holds the first datagram back, then check where it lands.
  for (uint64_t seed = 0; seed < 2000; ++seed) {
    LossyLink link(server.port.local(), seed);
    // Half of the datagrams are held at this rate, so a fitting seed should turn up after a few
    // tries. The loop needs no knowledge of how a seed leads to a fate.
    link.set_rates(LossyLink::Dir::Up, {0, 0, 0.5});
    client.send(link.client_side(), channel_packet(0, 1, Bytes{}));
    const auto count = [&] {
      const uint64_t handled = server.port.handled() + link.handled();
      return std::pair(client.port.sent() + link.sent(), handled);
    };
    ASSERT_TRUE(wait_quiet(count));
    // This seed let the datagram through. It stays in the server's list, which is why the result
    // is later counted from a marker.
    if (link.held() == 0) continue;
    // With the rates cleared, the three later datagrams pass and just the first one is out of
    // order.
    link.set_rates(LossyLink::Dir::Up, {});
    const size_t before = server.snapshot().size();
    for (uint32_t s = 1; s <= 3; ++s) client.send(link.client_side(), channel_packet(s, 1, Bytes{}));
    ASSERT_TRUE(wait_quiet(count));
    link.flush();
    ASSERT_TRUE(wait_quiet(count));
    const auto got = server.snapshot();
    // Three new datagrams plus the held one, which had not arrived when the marker was taken.
    ASSERT_EQ(got.size(), before + 4);
    std::vector<uint32_t> order;
    for (size_t i = before; i < got.size(); ++i) order.push_back(read_channel_packet(got[i].bytes)->seq);
    EXPECT_NE(order.front(), 0u);  // held back behind 1 to 3 later ones
    EXPECT_EQ(std::set<uint32_t>(order.begin(), order.end()), (std::set<uint32_t>{0, 1, 2, 3}));
    return;
  }
  FAIL() << "no seed held the first datagram";
}

namespace {

struct CentreFixture : ::testing::Test {
  // Declared before the centre, which is given its address, so the relay is built first and
  // destroyed last.
  Relay relay;
  // The centre gets a loopback address other than the client's, so a test can check which address
  // an answer came from.
  MediaCentre centre{&relay, "127.0.0.2"};
  Client client;

  // Sends `d` to the centre and returns the answers that come back once
  // everything has settled.
  std::vector<Client::Item> exchange(const Bytes& d) {
    // Whatever arrives after this point is taken as the answer, so earlier traffic must have
    // settled before the call.
    const size_t before = client.snapshot().size();
    client.send(centre.address(), d);
    settle();
    auto all = client.snapshot();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  // Counts the traffic of this client, the centre and the relay. A test with more sockets needs a
  // wait that includes theirs, or the totals would not match.
  void settle() {
    EXPECT_TRUE(wait_quiet([&] {
      const uint64_t handled = client.port.handled() + centre.handled() + relay.handled();
      return std::pair(client.port.sent() + centre.sent() + relay.sent(), handled);
    }));
  }
  // The common starting point for the tests: the given token and defaults for the rest.
  MediaCentre::Knobs knobs(uint32_t token = 9) {
    MediaCentre::Knobs k;
    k.token = token;
    return k;
  }
};

}  // namespace

TEST_F(CentreFixture, AnswersRegistrationsAsItsKnobsSay) {
  centre.set_knobs(knobs());
  auto a = exchange(sender_register(9));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].bytes, sender_answer(0));
  EXPECT_EQ(a[0].from, centre.address());
  // A sender with the wrong token is still answered, with result 1 in place of 0. A refused viewer
  // gets address 0 and port 0.
  EXPECT_EQ(exchange(sender_register(8))[0].bytes, sender_answer(1));  // wrong token
  a = exchange(viewer_register(2, 9));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].bytes, viewer_answer(relay.address().ip, relay.address().port));
  EXPECT_EQ(exchange(viewer_register(2, 8))[0].bytes, viewer_answer(0, 0));

  struct Case {
    const char* name;
    std::function<void(MediaCentre::Knobs&)> set;
    Bytes ask;
    std::vector<Bytes> answers;
  };
  const std::vector<Case> cases = {
      {"silent", [](auto& k) { k.silent = true; }, sender_register(9), {}},
      {"refusing sender", [](auto& k) { k.sender_result = 4; }, sender_register(9), {sender_answer(4)}},
      {"refusing viewer", [](auto& k) { k.refuse_viewers = true; }, viewer_register(0, 9), {viewer_answer(0, 0)}},
      {"refusal after acceptance", [](auto& k) { k.refuse_after_accept = true; }, sender_register(9),
       {sender_answer(0), sender_answer(1)}},
      {"short 5016", [](auto& k) { k.sender_answer_length = 28; }, sender_register(9), {sender_answer(0, 28)}},
      {"long 3517", [](auto& k) { k.viewer_answer_length = 219; }, viewer_register(0, 9),
       {viewer_answer(relay.address().ip, relay.address().port, 219)}},
  };
  for (const auto& c : cases) {
    // Each case starts from fresh knobs, so a setting such as silence does not carry over into the
    // next one.
    auto k = knobs();
    c.set(k);
    centre.set_knobs(k);
    std::vector<Bytes> got;
    for (const auto& item : exchange(c.ask)) got.push_back(item.bytes);
    EXPECT_EQ(got, c.answers) << c.name;
  }
  // Another socket on another address; and answers only from the third try.
  auto k = knobs();
  k.answer_from_other_socket = true;
  centre.set_knobs(k);
  a = exchange(sender_register(9));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].from, centre.other_address());
  EXPECT_EQ(fakepeer::ip_text(a[0].from.ip), "127.0.0.2");
  MediaCentre late(&relay);
  k = knobs();
  k.answer_from_attempt = 3;
  late.set_knobs(k);
  std::vector<size_t> answers;
  for (int i = 0; i < 4; ++i) {
    const size_t before = client.snapshot().size();
    client.send(late.address(), sender_register(9));
    // The fixture's settle() does not count this second centre, so the wait here sums the client
    // and this centre itself.
    ASSERT_TRUE(wait_quiet([&] {
      const uint64_t handled = client.port.handled() + late.handled();
      return std::pair(client.port.sent() + late.sent(), handled);
    }));
    answers.push_back(client.snapshot().size() - before);
  }
  // Tries 1 and 2 get no answer, tries 3 and 4 one each. The unanswered tries still count as
  // registrations, which makes 4.
  EXPECT_EQ(answers, (std::vector<size_t>{0, 0, 1, 1}));
  EXPECT_EQ(late.sender_registrations(), 4u);
}

TEST_F(CentreFixture, GapsAreAskedForTwiceHalfASecondApart) {
  // Receiving 0, 1 and 4 on channel 2 leaves 2 and 3 missing.
  for (uint32_t s : {0u, 1u, 4u}) exchange(channel_packet(s, 2, Bytes{5}));
  EXPECT_EQ(centre.data_packets(), 3u);
  EXPECT_EQ(centre.missing(), 2u);
  std::vector<std::pair<uint32_t, size_t>> asked;  // (tick, requests)
  for (uint32_t t = 1000; t <= 2200; t += 100) {
    const size_t before = client.snapshot().size();
    // The time is passed in as a tick, so the half second between requests is simulated and the
    // test needs no real waiting.
    centre.Scan(t);
    settle();
    const auto all = client.snapshot();
    for (size_t i = before; i < all.size(); ++i) {
      const auto r = read_request(all[i].bytes);
      if (!r) continue;
      EXPECT_EQ(r->channel, 2);
      EXPECT_TRUE(r->seq == 2 || r->seq == 3);
      asked.push_back({t, 1});
    }
    if (t == 1200) exchange(channel_packet(3, 2, Bytes{5}));  // 3 comes back
  }
  // Both gaps are asked for at 1000. Sequence 3 arrives after the scan at 1200, so at 1500 just
  // sequence 2 is asked for again, and there is no third request at 2000.
  EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, size_t>>{{1000, 1}, {1000, 1}, {1500, 1}}));
  EXPECT_EQ(centre.requests_sent(), 3u);
  // Sequence 2 did not come back, yet it is no longer missing: after two requests the centre gives
  // it up.
  EXPECT_EQ(centre.missing(), 0u);
}

// The relay's own traffic is numbered for each receiver from 0, as a channel
// layer numbers what it sends to one peer: a viewer who joins after the
// relay sent 150 packets sees no gap to ask for. A sender's packets go on
// with the sender's own numbers.
TEST_F(CentreFixture, RelayNumbersItsOwnTrafficForEachReceiverFromZero) {
  Client early;
  Client late;
  // Hides the fixture's method of the same name, because the two extra clients must be part of the
  // totals.
  const auto settle = [&] {
    EXPECT_TRUE(wait_quiet([&] {
      const uint64_t handled = client.port.handled() + early.port.handled() + late.port.handled() +
                               centre.handled() + relay.handled();
      return std::pair(client.port.sent() + early.port.sent() + late.port.sent() + centre.sent() + relay.sent(),
                       handled);
    }));
  };
  // Bit 1 of the mask stands for channel 2, the audio channel.
  early.send(relay.address(), channel_mask(0b10));
  settle();
  for (int32_t i = 0; i < 150; ++i) {
    relay.SourceAudio(i, 1000 + 23 * uint32_t(i), 20);
    // Waiting after each 50 packets keeps the burst within what a socket's receive buffer can
    // hold.
    if (i % 50 == 49) settle();
  }
  late.send(relay.address(), channel_mask(0b10));
  settle();
  relay.SourceAudio(150, 5000, 20);
  relay.SourceAudio(151, 5023, 20);
  relay.SourceAudio(152, 5046, 20);
  settle();
  std::vector<uint32_t> seqs;
  for (const auto& m : late.snapshot()) seqs.push_back(read_channel_packet(m.bytes)->seq);
  EXPECT_EQ(seqs, (std::vector<uint32_t>{0, 1, 2}));
  seqs.clear();
  for (const auto& m : early.snapshot()) seqs.push_back(read_channel_packet(m.bytes)->seq);
  ASSERT_EQ(seqs.size(), 153u);
  for (uint32_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], i);
  // Each is answered from its own numbering.
  late.send(relay.address(), request_packet(2, 2));
  settle();
  const auto got = late.snapshot();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].bytes, got[2].bytes);
  const auto answer = read_channel_packet(got[3].bytes);
  ASSERT_TRUE(answer);
  EXPECT_EQ(Bytes(answer->payload.begin(), answer->payload.end()), audio_frame(152, 5046, 20));
  relay.Forward(channel_packet(7000, 2, audio_frame(0, 9000, 20)));  // a sender's packet: its number
  settle();
  ASSERT_EQ(late.snapshot().size(), 5u);
  EXPECT_EQ(late.snapshot()[4].bytes, channel_packet(7000, 2, audio_frame(0, 9000, 20)));
}

TEST_F(CentreFixture, RelayForwardsByMaskAndAnswersFromWhatItKeeps) {
  Client viewer;
  Client other;
  Client stranger;
  const auto settle = [&] {
    EXPECT_TRUE(wait_quiet([&] {
      const uint64_t handled = client.port.handled() + viewer.port.handled() + other.port.handled() +
                               stranger.port.handled() + centre.handled() + relay.handled();
      return std::pair(client.port.sent() + viewer.port.sent() + other.port.sent() + stranger.port.sent() +
                           centre.sent() + relay.sent(),
                       handled);
    }));
  };
  viewer.send(relay.address(), channel_mask(0b10));  // audio only
  other.send(relay.address(), channel_mask(0b11));
  settle();
  EXPECT_EQ(relay.receivers().size(), 2u);
  // Sequences 0, 1 and 2 go out on channels 1, 2 and 1, so the audio viewer gets sequence 1 alone
  // and the other viewer all three.
  for (uint32_t s = 0; s < 3; ++s) client.send(centre.address(), channel_packet(s, 1 + s % 2, Bytes{uint8_t(s)}));
  settle();
  ASSERT_EQ(viewer.snapshot().size(), 1u);
  EXPECT_EQ(viewer.snapshot()[0].bytes, channel_packet(1, 2, Bytes{1}));  // verbatim, same sequence
  EXPECT_EQ(other.snapshot().size(), 3u);
  viewer.send(relay.address(), request_packet(1, 2));
  viewer.send(relay.address(), request_packet(9, 2));  // never kept
  settle();
  ASSERT_EQ(viewer.snapshot().size(), 2u);
  EXPECT_EQ(viewer.snapshot()[1].bytes, channel_packet(1, 2, Bytes{1}));
  // One request found its packet and one did not. The misses are counted although nothing is sent
  // back for them.
  EXPECT_EQ(relay.answered(), 1u);
  EXPECT_EQ(relay.unanswered(), 1u);
  stranger.send(relay.address(), request_packet(1, 2));  // not registered: no answer
  viewer.send(relay.address(), leave_relay());
  settle();
  EXPECT_TRUE(stranger.snapshot().empty());
  EXPECT_EQ(relay.receivers().size(), 1u);
  EXPECT_EQ(relay.leaves(), 1u);
  // Source mode numbers its own traffic; a slot reused 200 packets later
  // no longer answers for the old sequence.
  for (int32_t i = 0; i < 201; ++i) {
    relay.SourceAudio(i, 1000 + 23 * uint32_t(i), 20);
    if (i % 50 == 49) settle();
  }
  // The 1801 bytes make three slices on channel 1, numbered 0 to 2 apart from the audio.
  relay.SourceVideo(0, 5000, true, 1801);
  settle();
  const auto got = other.snapshot();
  // Three forwarded packets, 201 audio packets and 3 video slices; index 3 is therefore the first
  // one from source mode.
  ASSERT_EQ(got.size(), 3u + 201 + 3);
  const auto first = read_channel_packet(got[3].bytes);
  EXPECT_EQ(first->seq, 0u);
  EXPECT_EQ(Bytes(first->payload.begin(), first->payload.end()), audio_frame(0, 1000, 20));
  EXPECT_EQ(read_channel_packet(got.back().bytes)->seq, 2u);
  EXPECT_EQ(read_channel_packet(got.back().bytes)->channel, 1);
  other.send(relay.address(), request_packet(0, 2));
  other.send(relay.address(), request_packet(200, 2));
  settle();
  // Two requests bring one answer: sequence 0 has been overwritten, while 200 is still kept.
  EXPECT_EQ(other.snapshot().size(), got.size() + 1);
  EXPECT_EQ(read_channel_packet(other.snapshot().back().bytes)->seq, 200u);
}
