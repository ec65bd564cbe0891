// The shared HTTP GET's options: redirects followed or refused (and those
// with nowhere to go), the body limit with and without an announced length,
// and the bound on the whole request beside the silence time-out.

#include "common/HttpGet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/peer/HttpFixture.h"

namespace {

using namespace std::chrono_literals;

TEST(HttpGet, OptionsDecideWhatIsAFailure) {
  fakepeer::HttpFixture http;
  // A redirect that names no place to go is the last answer, not a document.
  http.script("moved-nowhere", {.status = 302});
  http.script("kept-nowhere", {.status = 307});
  struct Row {
    const char* what;
    std::string path;
    bool follow_redirects;
    uint64_t max_body;
    std::optional<std::string> body;  // nothing: a failure
  };
  const Row rows[] = {
      {"a redirect followed", "/redirect", true, 0, "the quick brown fox"},
      {"a redirect refused is no document", "/redirect", false, 0, std::nullopt},
      {"a plain answer without redirects", "/ok", false, 0, "the quick brown fox"},
      {"an error status", "/nothing-here", true, 0, std::nullopt},
      {"an error status without redirects", "/nothing-here", false, 0, std::nullopt},
      {"an announced length within the limit", "/ok", true, 19, "the quick brown fox"},
      {"an announced length over the limit", "/ok", true, 18, std::nullopt},
      {"a chunked body within the limit", "/chunked", true, 37, "first chunk, second chunk, last chunk"},
      {"a chunked body over the limit", "/chunked", true, 36, std::nullopt},
      {"a final 302 without a Location", "/s/moved-nowhere", true, 0, std::nullopt},
      {"a final 307 without a Location", "/s/kept-nowhere", true, 0, std::nullopt},
      {"a 302 without a Location, not followed", "/s/moved-nowhere", false, 0, std::nullopt},
  };
  for (const Row& r : rows) {
    common::HttpGetOptions options;
    options.follow_redirects = r.follow_redirects;
    options.max_body = r.max_body;
    options.connect_timeout = 5s;
    options.read_timeout = 5s;
    std::string body = "left from before";
    const std::optional<std::string> failure = common::http_get_body(http.base_url() + r.path, body, options);
    EXPECT_EQ(!failure, r.body.has_value()) << r.what << ": " << failure.value_or("");
    if (r.body) {
      EXPECT_EQ(body, *r.body) << r.what;
    }
  }
  EXPECT_EQ(http.count("/ok"), 4u);  // the refused redirect never reached it
}

// A line that keeps sending nothing after its first bytes outlasts no bound
// on the whole request, though the silence time-out is far away.
TEST(HttpGet, TheWholeRequestBoundEndsAHeldAnswer) {
  fakepeer::HttpFixture http;  // /hold: 1000 bytes, then nothing
  common::HttpGetOptions options;
  options.connect_timeout = 5s;
  options.read_timeout = 60s;
  options.total_timeout = 300ms;
  std::string body;
  const std::optional<std::string> failure = common::http_get_body(http.base_url() + "/hold", body, options);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->find("no data for"), std::string::npos) << *failure;
  EXPECT_TRUE(http.wait_not_holding(10s));
}

}  // namespace
