// The avcli program (child processes, argv vectors, no shell) against the
// fake media centre and relay of this process, straight and through loss
// links: frames flow in order, each once; refusals, silence, bad arguments
// and SIGTERM end it with the documented exit status and summary.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "tests/common/TempDir.h"
#include "tests/peer/LossyLink.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Relay.h"
#include "tests/support/ChildProgram.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using fakepeer::LossyLink;

constexpr uint32_t kToken = 0x5EED;
constexpr auto kRunLimit = 60s;

std::string at(const fakepeer::Endpoint& e) { return "127.0.0.1:" + std::to_string(e.port); }

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::yield();
  }
  return pred();
}

// The centre and relay as a service runs them: the centre's own loss scan
// and the links' held datagrams on a 100 ms timer of their own.
class MediaService {
 public:
  explicit MediaService(std::optional<LossyLink::Rates> loss = std::nullopt, uint64_t seed = 1) {
    fakepeer::MediaCentre::Knobs k;
    k.token = kToken;
    centre_.set_knobs(k);
    if (loss) {
      leg_a_ = std::make_unique<LossyLink>(centre_.address(), seed);
      leg_b_ = std::make_unique<LossyLink>(relay_.address(), seed ^ 0xB);
      for (LossyLink* leg : {leg_a_.get(), leg_b_.get()}) {
        leg->set_rates(LossyLink::Dir::Up, *loss);
        leg->set_rates(LossyLink::Dir::Down, *loss);
      }
      centre_.set_relay_address(leg_b_->client_side());
      // The rates decide by a datagram's bytes, which carry times, so what
      // they hit differs from run to run; these make sure each kind of
      // trouble happens at least once: a loss on the sender's leg (asked
      // again of the sender) and a doubled datagram on the viewer's.
      leg_a_->add_rule({LossyLink::Dir::Up, LossyLink::Kind::Data, 12, 0, 1, LossyLink::Fate::Drop});
      leg_b_->add_rule({LossyLink::Dir::Down, LossyLink::Kind::Data, 10, 0, 1, LossyLink::Fate::Duplicate});
    }
    timer_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        lock.unlock();
        centre_.Scan(platform::system_clock().tick_ms());
        if (leg_a_) leg_a_->flush();
        if (leg_b_) leg_b_->flush();
        lock.lock();
        wake_.wait_for(lock, 100ms, [this] { return stop_; });
      }
    });
  }
  ~MediaService() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    timer_.join();
  }

  // Where a sender sends: through leg A when lossy.
  std::string sender_centre() const { return at(leg_a_ ? leg_a_->client_side() : centre_.address()); }
  // Where a viewer registers: the centre itself (the answer names the relay,
  // or leg B in front of it).
  std::string viewer_centre() const { return at(centre_.address()); }

  fakepeer::MediaCentre& centre() { return centre_; }
  fakepeer::Relay& relay() { return relay_; }
  void set_knobs(fakepeer::MediaCentre::Knobs k) {
    k.token = kToken;
    centre_.set_knobs(k);
  }

 private:
  fakepeer::Relay relay_;
  fakepeer::MediaCentre centre_{&relay_};
  std::unique_ptr<LossyLink> leg_a_, leg_b_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread timer_;
};

// One avcli run: standard output line by line, standard error in a file.
class Avcli {
 public:
  Avcli(const testing_support::TempDir& dir, const std::string& name, std::vector<std::string> args)
      : err_path_((dir / (name + ".err")).string()) {
    args.insert(args.begin(), AVCLI_PATH);
    child_.emplace(args, std::map<std::string, std::optional<std::string>>{}, err_path_);
  }

  std::optional<std::string> line(std::chrono::milliseconds limit) { return child_->read_line(limit); }
  void terminate() { child_->terminate(); }
  pid_t pid() const { return child_->pid(); }

  struct Result {
    int code = -1;
    std::vector<std::string> lines;  // standard output
    std::string err;
    json summary() const { return lines.empty() ? json() : json::parse(lines.back(), nullptr, false); }
  };
  Result finish() {
    Result r;
    r.code = child_->wait_exit(kRunLimit).value_or(-1);
    std::istringstream in(child_->output());
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    std::ifstream e(err_path_);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return r;
  }

 private:
  std::string err_path_;
  std::optional<testsupport::ChildProgram> child_;
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

struct Printed {
  std::vector<uint32_t> audio_times;
  std::vector<uint32_t> audio_sizes;
  std::vector<int32_t> video_frames;
  std::vector<uint32_t> video_times;
  std::vector<std::pair<uint32_t, int>> video_size_key;
  size_t other = 0;
};

Printed read_frames(const std::vector<std::string>& lines) {
  Printed p;
  for (const auto& l : lines) {
    const auto w = words(l);
    if (w.size() == 3 && w[0] == "audio") {
      p.audio_times.push_back(static_cast<uint32_t>(std::stoul(w[1])));
      p.audio_sizes.push_back(static_cast<uint32_t>(std::stoul(w[2])));
    } else if (w.size() == 5 && w[0] == "video") {
      p.video_times.push_back(static_cast<uint32_t>(std::stoul(w[1])));
      p.video_size_key.emplace_back(static_cast<uint32_t>(std::stoul(w[2])), std::stoi(w[3]));
      p.video_frames.push_back(std::stoi(w[4]));
    } else {
      ++p.other;
    }
  }
  return p;
}

template <typename T>
bool strictly_increasing(const std::vector<T>& v) {
  for (size_t i = 1; i < v.size(); ++i) {
    if (static_cast<int32_t>(v[i] - v[i - 1]) <= 0) return false;
  }
  return true;
}

// The sizes and key flags avcli send gives frame f.
std::pair<uint32_t, int> sent_video(int32_t f) {
  const bool key = f % 20 == 0;
  return {key ? 2500u + static_cast<uint32_t>(f * 53 % 1000) : 300u + static_cast<uint32_t>(f * 97 % 1400), key ? 1 : 0};
}

class AvcliTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(AvcliTest, FramesFlowOnceAndInOrderWithAndWithoutLoss) {
  struct Case {
    const char* name;
    std::optional<LossyLink::Rates> loss;
    int seconds;
  };
  const Case cases[] = {
      {"clean", std::nullopt, 3},
      {"lossy", LossyLink::Rates{0.05, 0.01, 0.0}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaService media(c.loss, 11);
    Avcli recv(dir_, std::string(c.name) + "-recv",
               {"recv", "--centre", media.viewer_centre(), "--token", std::to_string(kToken), "--timeout", "20"});
    ASSERT_TRUE(eventually([&] { return !media.relay().receivers().empty(); }));
    Avcli send(dir_, std::string(c.name) + "-send",
               {"send", "--centre", media.sender_centre(), "--token", std::to_string(kToken), "--seconds",
                std::to_string(c.seconds)});
    const auto sent = send.finish();
    ASSERT_EQ(sent.code, 0) << sent.err;
    ASSERT_EQ(sent.lines.size(), 1u) << "only the summary on standard output";
    const json ss = sent.summary();
    EXPECT_EQ(ss.at("accepted"), true);
    EXPECT_EQ(ss.at("reason"), "seconds");
    const auto audio_sent = ss.at("frames").at("audio").get<size_t>();
    const auto video_sent = ss.at("frames").at("video").get<size_t>();
    EXPECT_GE(video_sent, static_cast<size_t>(c.seconds * 10 - 1));
    EXPECT_GE(audio_sent, static_cast<size_t>(c.seconds * 1000 / 46 - 1));

    // Everything the receiver will print: the frames leave its caches 1.5 s
    // after they came; it is done when a few seconds pass without a line.
    std::vector<std::string> seen;
    while (auto l = recv.line(4s)) {
      seen.push_back(*l);
      if (read_frames(seen).audio_times.size() == audio_sent && read_frames(seen).video_frames.size() == video_sent) {
        break;
      }
    }
    recv.terminate();
    const auto got = recv.finish();
    EXPECT_EQ(got.code, 0) << got.err;
    // The goodbye: the relay's thread (or the lossy leg's next flush) may
    // hand it on a moment after the program ended.
    EXPECT_TRUE(eventually([&] { return media.relay().leaves() == 1u; }, 5s)) << media.relay().leaves();
    const json rs = got.summary();
    ASSERT_TRUE(rs.is_object()) << got.lines.back();
    EXPECT_EQ(rs.at("registered"), true);
    EXPECT_EQ(rs.at("reason"), "signal");
    const Printed p = read_frames(got.lines);
    EXPECT_EQ(p.other, 1u) << "the summary is the only other line";
    EXPECT_EQ(rs.at("frames").at("audio"), p.audio_times.size());
    EXPECT_EQ(rs.at("frames").at("video"), p.video_frames.size());
    EXPECT_GT(rs.at("datagrams_in").get<uint64_t>(), audio_sent + video_sent);
    EXPECT_GT(rs.at("datagrams_out").get<uint64_t>(), 1u);

    // Once each, in order, with the sizes and key flags the sender gave.
    EXPECT_TRUE(strictly_increasing(p.audio_times));
    EXPECT_TRUE(strictly_increasing(p.video_times));
    EXPECT_TRUE(strictly_increasing(p.video_frames));
    for (uint32_t size : p.audio_sizes) EXPECT_EQ(size, 200u);
    for (size_t i = 0; i < p.video_frames.size(); ++i) EXPECT_EQ(p.video_size_key[i], sent_video(p.video_frames[i]));
    if (!c.loss) {
      EXPECT_EQ(p.audio_times.size(), audio_sent);
      ASSERT_EQ(p.video_frames.size(), video_sent);
      for (size_t i = 0; i < video_sent; ++i) EXPECT_EQ(p.video_frames[i], static_cast<int32_t>(i));
      EXPECT_EQ(rs.at("gaps_asked"), 0);
      EXPECT_EQ(ss.at("retransmissions"), 0);
      EXPECT_EQ(rs.at("duplicates_dropped"), 0);
    } else {
      // Losses are asked for again on both legs and nearly all recovered.
      // What stays lost: a channel's first packet and the last ones sent
      // (nothing shows they are missing), and packets whose two requests
      // failed too (about 0.1 % a packet here) - a few audio frames at
      // most, and a video frame only in a run that waits for the next key
      // frame.
      EXPECT_GT(rs.at("gaps_asked").get<uint64_t>(), 0u);
      EXPECT_GT(ss.at("retransmissions").get<uint64_t>(), 0u);
      EXPECT_GT(rs.at("duplicates_dropped").get<uint64_t>(), 0u);
      EXPECT_LE(audio_sent - p.audio_times.size(), 3u) << "audio residual";
      const std::set<int32_t> shown(p.video_frames.begin(), p.video_frames.end());
      size_t runs = 0;
      for (int32_t f = 0; f < static_cast<int32_t>(video_sent); ++f) {
        if (shown.count(f)) continue;
        if (f == 0 || shown.count(f - 1)) ++runs;
        // Once a frame is missing, nothing shows until a key frame.
        EXPECT_FALSE(f + 1 < static_cast<int32_t>(video_sent) && (f + 1) % 20 != 0 && shown.count(f + 1))
            << "frame " << f + 1 << " shown after a missing frame";
      }
      EXPECT_LE(runs, 2u) << "video residual";
      std::printf("%s: audio %zu of %zu, video %zu of %zu; %s asked again, %s answered by the sender\n", c.name,
                  p.audio_times.size(), audio_sent, p.video_frames.size(), video_sent, rs.at("gaps_asked").dump().c_str(),
                  ss.at("retransmissions").dump().c_str());
    }
  }
}

TEST_F(AvcliTest, BadArgumentsExit64SayingWhich) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string token = std::to_string(kToken);
  const Case cases[] = {
      {{}, "missing the mode"},
      {{"play"}, "unknown mode 'play'"},
      {{"recv", "--token", token}, "--centre HOST:PORT is required"},
      {{"send", "--centre", "127.0.0.1:9"}, "--token N is required"},
      {{"recv", "--centre", "127.0.0.1", "--token", token}, "--centre: expected HOST:PORT"},
      {{"recv", "--centre", "127.0.0.1:70000", "--token", token}, "--centre port: not a whole number"},
      {{"recv", "--centre", "127.0.0.1:0", "--token", token}, "--centre: port 0"},
      {{"recv", "--centre", "no-such-host.invalid:9", "--token", token}, "--centre: unknown host"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", "-1"}, "--token: not a whole number"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", "4294967296"}, "--token: not a whole number"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", token, "--channels", "1,33"}, "--channels"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", token, "--channels", "0"}, "--channels: channels are 1 to 32"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", token, "--seconds", "soon"}, "--seconds: not a number"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", token, "--timeout", "0"}, "--timeout: not a number of seconds above 0"},
      {{"recv", "--centre", "127.0.0.1:9", "--token", token, "--fps", "10"}, "--fps is not an option of avcli recv"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--channels", "1"}, "--channels is not an option of avcli send"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--fps", "0"}, "--fps: from 1 to 100"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--audio-ms", "2"}, "--audio-ms: from 5 to 10000"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--seconds"}, "--seconds needs a value"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--token", token}, "--token given twice"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--loud"}, "unknown argument '--loud'"},
      {{"send", "--centre", "127.0.0.1:9", "--token", token, "--settings", "/nonexistent/avcli.ini"},
       "--settings: cannot read '/nonexistent/avcli.ini'"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Avcli run(dir_, "bad" + std::to_string(n++), c.args);
    const auto r = run.finish();
    EXPECT_EQ(r.code, 64);
    EXPECT_TRUE(r.lines.empty()) << "nothing on standard output";
    EXPECT_NE(r.err.find("avcli: " + c.says), std::string::npos) << r.err;
  }
}

TEST_F(AvcliTest, RefusingCentreExits2) {
  MediaService media;
  fakepeer::MediaCentre::Knobs k;
  k.sender_result = 1;
  k.refuse_viewers = true;
  media.set_knobs(k);
  for (const char* mode : {"recv", "send"}) {
    SCOPED_TRACE(mode);
    Avcli run(dir_, std::string("refused-") + mode,
              {mode, "--centre", mode == std::string("recv") ? media.viewer_centre() : media.sender_centre(),
               "--token", std::to_string(kToken), "--seconds", "30"});
    const auto r = run.finish();
    EXPECT_EQ(r.code, 2) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    const json s = r.summary();
    EXPECT_EQ(s.at("reason"), "refused");
    EXPECT_EQ(s.at(mode == std::string("recv") ? "registered" : "accepted"), false);
  }
  EXPECT_EQ(media.relay().masks(), 0u);
}

TEST_F(AvcliTest, SilentCentreExits3AfterTheTimeout) {
  MediaService media;
  fakepeer::MediaCentre::Knobs k;
  k.silent = true;
  media.set_knobs(k);
  const auto fast_ticks = dir_ / "fast.ini";
  std::ofstream(fast_ticks) << "[Timing]\nMediaRegistrationTickMs=20\n";
  struct Case {
    const char* mode;
    std::vector<std::string> more;
    uint64_t registrations;  // 0: at least one
  };
  const Case cases[] = {
      {"recv", {"--timeout", "1"}, 0},
      {"send", {"--timeout", "1"}, 0},
      // With the settings' 20 ms tick the client gives up after its 20
      // attempts, long before the 60 s limit.
      {"recv", {"--timeout", "60", "--settings", fast_ticks.string()}, 20},
      {"send", {"--timeout", "60", "--settings", fast_ticks.string()}, 20},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.registrations);
    const bool recv = c.mode == std::string("recv");
    const uint64_t before = recv ? media.centre().viewer_registrations() : media.centre().sender_registrations();
    std::vector<std::string> args{c.mode, "--centre", recv ? media.viewer_centre() : media.sender_centre(), "--token",
                                  std::to_string(kToken)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto started = std::chrono::steady_clock::now();
    Avcli run(dir_, "silent" + std::to_string(n++), args);
    const auto r = run.finish();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.code, 3) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.summary().at("reason"), "timeout");
    EXPECT_LT(took, 30s);
    const uint64_t made =
        (recv ? media.centre().viewer_registrations() : media.centre().sender_registrations()) - before;
    if (c.registrations == 0) {
      EXPECT_GE(made, 1u);
    } else {
      EXPECT_EQ(made, c.registrations);
    }
  }
}

TEST_F(AvcliTest, SigtermSaysGoodbyeToTheRelayAndExits0) {
  MediaService media;
  Avcli recv(dir_, "term", {"recv", "--centre", media.viewer_centre(), "--token", std::to_string(kToken), "--channels",
                            "2", "--timeout", "60"});
  ASSERT_TRUE(eventually([&] { return !media.relay().receivers().empty(); }));
  EXPECT_EQ(media.relay().receivers().begin()->second, 2u);  // the mask asks for channel 2 only
  recv.terminate();
  const auto r = recv.finish();
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 1u);
  const json s = r.summary();
  EXPECT_EQ(s.at("registered"), true);
  EXPECT_EQ(s.at("reason"), "signal");
  EXPECT_EQ(s.at("relay"), at(media.relay().address()));
  EXPECT_TRUE(eventually([&] { return media.relay().leaves() == 1u; }, 5s)) << media.relay().leaves();
  EXPECT_TRUE(media.relay().receivers().empty());
}

}  // namespace
