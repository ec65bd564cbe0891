/*
 * Drives the HTTP downloader against a scripted fixture server and judges it by what is left
 * behind: the requests the server recorded, the files on disk and the log text. A test registers a
 * script under a name, points a downloader at that name's address, calls GetFile and then compares
 * the target, its .part neighbour and the byte ranges asked for. Both test classes replace the
 * shared settings in SetUp and put defaults back in TearDown, so no test may rely on settings left
 * by another. The TLS class repeats the transfers with a trusted certificate and adds the allow
 * hook, a minimum size and cancelling.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "updater/core/HttpDownloader.h"

namespace {

namespace fs = std::filesystem;
using fakepeer::HttpFixture;
using Script = HttpFixture::PathScript;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

// Every byte is printable, from 'A' (65) up to 65 + 60 = 125, and the sequence repeats after 61
// bytes. A resume glued on at a wrong offset therefore changes the content unless the error is a
// multiple of 61. Different small seeds give bodies that can be told apart.
std::string pattern(size_t n, char seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('A' + (i * 7 + size_t(seed)) % 61);
  return s;
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", dir.path().string()));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  std::unique_ptr<HttpDownloader> make(const std::string& name) {
    auto d = std::make_unique<HttpDownloader>(UpdaterLimits{});
    d->SetDownUrl(http.script_url(name));
    // Long enough for a slow (sanitizer) build; the stall test sets its own.
    d->SetReadTimeout(10000);
    d->SetLogFileName(log);
    return d;
  }
  // Gives the Range value of each GET in the order received, so the length of the result is the
  // number of attempts and the values show where each one resumed.
  std::vector<std::string> gets(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& r : http.requests("/s/" + name))
      if (r.method == "GET") out.push_back(r.range);
    return out;
  }
  size_t heads(const std::string& name) const {
    size_t n = 0;
    for (const auto& r : http.requests("/s/" + name)) n += r.method == "HEAD";
    return n;
  }
  // A log that was never written reads as empty text, which lets a test assert that nothing was
  // logged.
  std::string log_text() const { return fs::exists(log) ? read_bytes(log) : std::string(); }

  // Must stay ahead of the three paths below: members are initialised in declaration order, and
  // each path is built from dir.
  TempDir dir;
  fs::path target = dir / "out.bin";
  fs::path part = dir / "out.bin.part";
  fs::path log = dir / "log" / "UpdateLog.log";
  HttpFixture http;
};

TEST_F(Download, ResumesAfterADropWithRangeRequests) {
  const std::string body = pattern(1000);
  http.script("f", {.body = body, .drop_after = 400, .drop_times = 1});
  auto d = make("f");
  std::vector<int64_t> work;
  d->SetOnWork([&](WorkMode, int64_t n) { work.push_back(n); });
  ASSERT_TRUE(d->GetFile(target)) << log_text();
  EXPECT_TRUE(d->DownOk());
  EXPECT_EQ(read_bytes(target), body);
  EXPECT_FALSE(fs::exists(part));
  // One size query serves the whole GetFile; the resume after the drop does not ask again.
  EXPECT_EQ(heads("f"), 1u);
  EXPECT_EQ(gets("f"), (std::vector<std::string>{"bytes=0-", "bytes=400-"}));
  for (const auto& r : http.requests("/s/f")) EXPECT_EQ(r.cache_control, "no-cache");
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(work.back(), 600);  // the count of the second request
}

// With no drop_times the break never heals. The first GET yields 400 bytes and the three that
// follow all ask from 400, so the held data never grows and GetFile gives up after four attempts.
TEST_F(Download, ADownloadThatAlwaysBreaksFailsAndLeavesTheTarget) {
  for (const bool check_size : {false, true}) {
    SCOPED_TRACE(check_size);
    // Each round has its own name, so the recorded requests start empty and a log line from the
    // first round, which contains the address, cannot satisfy the second.
    const std::string name = check_size ? "c" : "n";
    http.script(name, {.body = pattern(1000), .drop_after = 400});
    write_bytes(target, "old contents");
    auto d = make(name);
    // Switching the breakpoint off does not stop resuming inside one GetFile: the retries below
    // still start at 400.
    d->SetBreakpoint(false);
    d->SetCheckSize(check_size);
    d->SetFileSize(1000);
    EXPECT_FALSE(d->GetFile(target));
    EXPECT_FALSE(d->DownOk());
    EXPECT_EQ(gets(name), (std::vector<std::string>{"bytes=0-", "bytes=400-", "bytes=400-", "bytes=400-"}));
    EXPECT_EQ(read_bytes(target), "old contents");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_NE(log_text().find("下载“" + http.script_url(name) + "”失败！"), std::string::npos) << log_text();
  }
}

// The server answers the second request, bytes=400-, with all 1000 bytes. Appending them to the
// 400 already held would give 1400, so the held part has to be dropped first.
TEST_F(Download, AWholeAnswerToARangeReplacesTheHeldData) {
  const std::string body = pattern(1000, 3);
  http.script("f", {.body = body, .drop_after = 400, .drop_times = 1, .ignore_range = true});
  auto d = make("f");
  ASSERT_TRUE(d->GetFile(target)) << log_text();
  EXPECT_EQ(read_bytes(target), body);
  EXPECT_EQ(gets("f"), (std::vector<std::string>{"bytes=0-", "bytes=400-"}));
}

TEST_F(Download, AStallLongerThanTheReadTimeoutMovesOnToTheNextAttempt) {
  const std::string body = pattern(3000, 5);
  // The stall happens once: the first GET goes quiet after 1000 bytes, and the second runs from
  // there to the end.
  http.script("f", {.body = body, .drop_times = 1, .stall_after = 1000});
  auto d = make("f");
  d->SetReadTimeout(1000);
  size_t idle_calls = 0;
  d->SetIdleHook([&] { ++idle_calls; });
  ASSERT_TRUE(d->GetFile(target)) << log_text();
  EXPECT_EQ(read_bytes(target), body);
  EXPECT_EQ(gets("f"), (std::vector<std::string>{"bytes=0-", "bytes=1000-"}));
  // Twenty periods in a 1000 ms stall are 50 ms each; asking for only ten leaves room for a slow
  // machine.
  EXPECT_GE(idle_calls, 10u);  // the stall alone is twenty idle periods
}

// GetFile needs a size before it fetches anything, so both cases end without a GET. They differ in
// the log: an answer lacking a length is silent, a failed query is reported.
TEST_F(Download, SizeQueryFailures) {
  http.script("nolength", {.body = pattern(100), .head_without_length = true});
  auto a = make("nolength");
  EXPECT_FALSE(a->GetFile(target));
  EXPECT_TRUE(gets("nolength").empty());
  // Has to come before the second downloader runs, because both write to the same log file.
  EXPECT_EQ(log_text(), "");  // a missing length is no error, only no size

  auto b = make("missing");
  EXPECT_EQ(b->GetUrlFileSize(), -1);
  EXPECT_FALSE(b->GetFile(target));
  EXPECT_TRUE(gets("missing").empty());
  EXPECT_NE(log_text().find("获取取文件“" + http.script_url("missing") + "”大小失败："), std::string::npos)
      << log_text();
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Download, RedirectsAreFollowedAndAskedAgainAtTheNewAddress) {
  http.script("moved", {.redirect = "/s/broken"});
  http.script("broken", {.status = 500});
  auto a = make("moved");
  EXPECT_EQ(a->GetUrlFileSize(), -1);
  // DownUrl now holds the address the redirect led to, which is why the repeated query goes to
  // "broken" and "moved" is asked just once.
  EXPECT_EQ(a->DownUrl(), http.script_url("broken"));
  EXPECT_EQ(heads("moved"), 1u);
  EXPECT_EQ(heads("broken"), 2u);  // reached by the redirect, then asked directly

  http.script("ping", {.redirect = "/s/pong"});
  http.script("pong", {.redirect = "/s/ping"});
  auto b = make("ping");
  EXPECT_FALSE(b->GetFile(target));
  // The two names redirect to each other, so the queries are split between them and only the sum
  // means anything. One chain is a request plus 5 redirects, 6 in all; the first try and 5 repeats
  // give at most 36.
  const size_t asked = heads("ping") + heads("pong");
  EXPECT_GT(asked, 6u);        // asked again after the first chain broke off
  EXPECT_LE(asked, 6u * 6u);   // 5 redirects per request, 5 repeats
  EXPECT_TRUE(gets("ping").empty());

  const std::string body = pattern(500, 9);
  http.script("real", {.body = body});
  http.script("alias", {.redirect = "/s/real"});
  auto c = make("alias");
  ASSERT_TRUE(c->GetFile(target)) << log_text();
  EXPECT_EQ(read_bytes(target), body);
  EXPECT_EQ(c->DownUrl(), http.script_url("real"));
}

// Three ways to be too long, and in each the old target survives: 1200 bytes sent where 1000 were
// announced, 3000 announced against a maximum of 2000, and a 5 MiB body against the default limits
// of DownloadFile. The second is refused on the size query alone, before any GET.
TEST_F(Download, NeverMoreThanAnnouncedOrAllowed) {
  write_bytes(target, "old contents");
  http.script("long", {.body = pattern(1200), .announce = 1000});
  auto a = make("long");
  EXPECT_FALSE(a->GetFile(target));
  EXPECT_EQ(read_bytes(target), "old contents");
  EXPECT_FALSE(fs::exists(part));

  http.script("big", {.body = pattern(3000)});
  auto b = make("big");
  b->SetMaxBytes(2000);
  EXPECT_FALSE(b->GetFile(target));
  EXPECT_TRUE(gets("big").empty());
  EXPECT_EQ(read_bytes(target), "old contents");

  http.script("list", {.body = pattern(5 << 20)});
  UpdaterLimits limits;
  EXPECT_FALSE(DownloadFile(http.script_url("list"), target, limits));
  EXPECT_EQ(read_bytes(target), "old contents");
  EXPECT_FALSE(fs::exists(part));
}

// The target itself is the held data here. With 300 of 1000 bytes present the request starts at
// 300; with 1005 bytes, longer than the expected size, or with none, it starts again at 0.
TEST_F(Download, BreakpointWithCheckSizeContinuesOnlyAShorterTarget) {
  const std::string body = pattern(1000, 1);
  http.script("f", {.body = body});
  const struct {
    std::string held;
    const char* range;
  } cases[] = {{body.substr(0, 300), "bytes=300-"}, {body + "extra", "bytes=0-"}, {"", "bytes=0-"}};
  for (const auto& c : cases) {
    write_bytes(target, c.held);
    // The fixture keeps requests from earlier rounds under the same name, so the count is taken
    // first and exactly one new GET is expected.
    const size_t before = gets("f").size();
    auto d = make("f");
    d->SetCheckSize(true);
    d->SetFileSize(1000);
    ASSERT_TRUE(d->GetFile(target)) << c.range;
    EXPECT_EQ(read_bytes(target), body);
    ASSERT_EQ(gets("f").size(), before + 1);
    EXPECT_EQ(gets("f").back(), c.range);
  }
}

// The file behind the file address exists and is readable, so a failure can only come from
// refusing the scheme. The loop reaches the same kinds of address through a redirect, which must
// be held to the same rule.
TEST_F(Download, OnlyHttpAndHttpsAreFetched) {
  write_bytes(dir / "secret", "secret");
  const std::string file_url = "file://" + (dir / "secret").string();
  HttpDownloader a{UpdaterLimits{}};
  a.SetDownUrl(file_url);
  a.SetLogFileName(log);
  EXPECT_FALSE(a.GetFile(target));
  EXPECT_FALSE(fs::exists(target));

  for (const std::string& location : {file_url, std::string("ftp://127.0.0.1:1/x")}) {
    http.script("away", {.redirect = location});
    auto d = make("away");
    EXPECT_FALSE(d->GetFile(target)) << location;
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(Download, AnErrorStatusBodyIsNeverData) {
  http.script("gone", {.status = 404});
  EXPECT_FALSE(DownloadFile(http.script_url("gone"), target, UpdaterLimits{}));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(part));
}

// A line is eight characters of time, a space, the text and CRLF, so "first" takes 9 + 5 + 2 = 16
// bytes. Only the shape of the time is checked, since its value depends on the clock.
TEST(WriteLog, AppendsTimedLinesAndCreatesTheFolder) {
  TempDir dir;
  const fs::path file = dir / "a" / "b" / "log.txt";
  WriteLog(file, "first");
  WriteLog(file, "第二");
  const std::string text = read_bytes(file);
  ASSERT_EQ(text.size(), std::string("00:00:00 first\r\n00:00:00 第二\r\n").size()) << text;
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text.substr(8, 8), " first\r\n");
  const std::string tail = " 第二\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

namespace {

// The same downloads over HTTPS, the fixture's certificate trusted through
// the Security/CaFile setting.
class TlsDownload : public ::testing::Test {
 protected:
  // Both settings go into one call because replace_settings swaps the whole set: a second call
  // with only one of them would drop the other.
  void SetUp() override {
    platform::replace_settings(platform::Settings()
                                   .with("Paths", "ProgramFolder", dir.path().string())
                                   .with("Security", "CaFile", https.ca_file().string()));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  // Takes a full address rather than a script name, since some tests point it at another fixture
  // than the class's own.
  std::unique_ptr<HttpDownloader> make(const std::string& url) {
    auto d = std::make_unique<HttpDownloader>(UpdaterLimits{});
    d->SetDownUrl(url);
    d->SetReadTimeout(10000);
    d->SetLogFileName(dir / "log" / "UpdateLog.log");
    return d;
  }
  size_t gets(HttpFixture& f, const std::string& name) const {
    size_t n = 0;
    for (const auto& r : f.requests("/s/" + name)) n += r.method == "GET";
    return n;
  }

  TempDir dir;
  fs::path target = dir / "ZelUpdate";
  fs::path part = dir / "ZelUpdate.part";
  HttpFixture https{HttpFixture::Options{.tls = true}};
};

TEST_F(TlsDownload, ADropAtFortyPercentResumesWithARangeAndTheFileIsByteEqual) {
  const std::string body = pattern(100000, 9);
  https.script("f", {.body = body, .drop_after = 40000, .drop_times = 1});
  auto d = make(https.script_url("f"));
  // A hook that allows everything must not disturb the resume.
  d->SetAllowHook([](const std::string&) { return true; });
  ASSERT_TRUE(d->GetFile(target));
  EXPECT_EQ(read_bytes(target), body);
  EXPECT_FALSE(fs::exists(part));
  std::vector<std::string> ranges;
  for (const auto& r : https.requests("/s/f"))
    if (r.method == "GET") ranges.push_back(r.range);
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=40000-"}));
}

TEST_F(TlsDownload, WithoutTheCertificateNothingIsTrusted) {
  https.script("f", {.body = pattern(1000)});
  // Replaces the settings from SetUp with a set that lacks CaFile. It has to happen before
  // GetFile; the server is unchanged, yet no GET may reach it.
  platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", dir.path().string()));
  auto d = make(https.script_url("f"));
  EXPECT_FALSE(d->GetFile(target));
  EXPECT_EQ(gets(https, "f"), 0u);
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(TlsDownload, TheAllowHookSeesTheFirstAddressAndEveryRedirect) {
  HttpFixture plain;
  plain.script("f", {.body = pattern(1000)});
  https.script("f", {.body = pattern(1000, 2)});
  https.script("to-http", {.redirect = plain.script_url("f")});
  https.script("to-https", {.redirect = https.script_url("f")});
  // rfind with position 0 can match only at the start, so this is a prefix test.
  const auto https_only = [](const std::string& a) { return a.rfind("https://", 0) == 0; };
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {{plain.script_url("f"), false},
                        {https.script_url("to-http"), false},
                        {https.script_url("to-https"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> asked;
    auto d = make(c.url);
    // Records the address before deciding, so refused addresses are listed too and asked.front()
    // below is the first one the hook was shown.
    d->SetAllowHook([&](const std::string& a) {
      asked.push_back(a);
      return https_only(a);
    });
    EXPECT_EQ(d->GetFile(target), c.ok);
    EXPECT_EQ(d->Refused(), !c.ok);
    EXPECT_EQ(asked.front(), c.url);
    EXPECT_FALSE(fs::exists(part));
  }
  // Nothing was fetched from the refused plain address.
  EXPECT_EQ(plain.count("/s/f"), 0u);
  // Only the HTTPS copy of "f" was made with seed 2, so this content proves which server the file
  // came from.
  EXPECT_EQ(read_bytes(target), pattern(1000, 2));
}

// With a minimum of one byte, an announced size of 0 is refused just like a missing one, before
// any GET is sent.
TEST_F(TlsDownload, NoLengthOrAnEmptyFileIsRefusedWhenBytesAreRequired) {
  https.script("nolength", {.body = pattern(100), .head_without_length = true});
  https.script("empty", {.body = ""});
  for (const char* name : {"nolength", "empty"}) {
    auto d = make(https.script_url(name));
    d->SetMinBytes(1);
    EXPECT_FALSE(d->GetFile(target)) << name;
    EXPECT_EQ(gets(https, name), 0u) << name;
    EXPECT_FALSE(fs::exists(target)) << name;
  }
}

TEST_F(TlsDownload, ACancelStopsTheTransferAndLeavesNoPart) {
  // This second server has its own certificate, so the settings are pointed at its CaFile below.
  HttpFixture held{HttpFixture::Options{.hold_bytes = 1000, .hold_total = 4000, .tls = true}};
  platform::replace_settings(platform::Settings()
                                 .with("Paths", "ProgramFolder", dir.path().string())
                                 .with("Security", "CaFile", held.ca_file().string()));
  auto d = make(held.base_url() + "/hold");
  // Cancels from another thread, and only once the server reports that it is holding the transfer,
  // so the cancel lands in the middle of the body. The lambda uses held and d by reference, so the
  // thread has to be joined while both still exist.
  std::thread canceller([&] {
    if (held.wait_holding(std::chrono::milliseconds(30000))) d->Cancel();
  });
  EXPECT_FALSE(d->GetFile(target));
  canceller.join();
  EXPECT_TRUE(d->Cancelled());
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(target));
  // No retry followed the cancel.
  EXPECT_EQ(held.count("/hold"), 2u);  // its size query and the one GET
  held.release_hold();
}

}  // namespace
