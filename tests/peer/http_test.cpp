/*
 * Exercises the HTTP fixture through a real client: fixed routes, redirects, served files and
 * pages, a slow document, and a download that stops half way until it is released. The fixture
 * logs its requests, and the tests compare that log with what the client did. The hold tests run
 * the download on a second thread, because the request blocks while the test thread watches and
 * steers the fixture.
 */
#include "tests/peer/HttpFixture.h"
#include "tests/peer/RawClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace fakepeer {
namespace {

using test::kWait;

// A new client for each use keeps settings such as redirect following from leaking between cases.
// The limits are in seconds and end a stuck request with an error.
httplib::Client client_of(const HttpFixture& http) {
  httplib::Client c("127.0.0.1", http.port());
  c.set_connection_timeout(5);
  c.set_read_timeout(10);
  return c;
}

TEST(Http, RoutesAnswerAsTheyShould) {
  HttpFixture http;
  http.put_file("pack/list.xml", "<list/>");
  http.put_page("/area.aspx", "<p>areas</p>", "text/html; charset=utf-8");
  struct Case {
    const char* path;
    bool follow;
    int status;
    std::string body;
    std::string header;  // a header that must be present
    std::string value;
  };
  // An empty header name means that no header is checked. The percent-encoded url must come back
  // decoded in Location, and the last row shows that a page matches its exact path, not a longer
  // one below it.
  const std::vector<Case> cases = {
      {"/ok", false, 200, http.options().ok_body, "Content-Length",
       std::to_string(http.options().ok_body.size())},
      {"/chunked", false, 200, "first chunk, second chunk, last chunk", "Transfer-Encoding", "chunked"},
      {"/missing", false, 404, "not found", "", ""},
      {"/redirect", false, 302, "", "Location", "/ok"},
      {"/redirect", true, 200, http.options().ok_body, "", ""},
      {"/redirect-to?url=/chunked", false, 302, "", "Location", "/chunked"},
      {"/redirect-to?url=file%3A%2F%2F%2Fetc%2Fhostname", false, 302, "", "Location", "file:///etc/hostname"},
      {"/files/pack/list.xml", false, 200, "<list/>", "", ""},
      {"/files/pack/none.xml", false, 404, "not found", "", ""},
      {"/area.aspx", false, 200, "<p>areas</p>", "Content-Type", "text/html; charset=utf-8"},
      {"/area.aspx?areaid=1&x=%22", false, 200, "<p>areas</p>", "", ""},
      {"/area.aspx/more", false, 404, "not found", "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.path) + (k.follow ? " followed" : ""));
    auto c = client_of(http);
    c.set_follow_location(k.follow);
    const auto res = c.Get(k.path);
    // The result is false when the exchange itself failed. A 404 still counts as a result and is
    // judged by its status.
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, k.status);
    EXPECT_EQ(res->body, k.body);
    if (!k.header.empty()) {
      EXPECT_EQ(res->get_header_value(k.header.c_str()), k.value);
    }
  }
  EXPECT_EQ(http.count("/ok"), 2u);  // once directly, once behind the redirect
  EXPECT_EQ(http.count("/redirect"), 2u);
  EXPECT_EQ(http.count("/redirect-to"), 2u);
  EXPECT_EQ(http.count("/chunked"), 1u);
  EXPECT_EQ(http.count("/missing"), 1u);
  EXPECT_EQ(http.count("/files/pack/list.xml"), 1u);
  EXPECT_EQ(http.count("/never"), 0u);
  // With a zero wait this is an immediate check for at least the given count, so 2 holds and 3
  // does not.
  EXPECT_TRUE(http.wait_count("/area.aspx", 2, std::chrono::milliseconds(0)));
  EXPECT_FALSE(http.wait_count("/area.aspx", 3, std::chrono::milliseconds(0)));
  const auto pages = http.requests("/area.aspx");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_LE(pages[0].time, pages[1].time);
  EXPECT_EQ(pages[0].target, "/area.aspx");
  // Requests are grouped by path without the query, but the logged target keeps the query as sent,
  // with %22 still encoded.
  EXPECT_EQ(pages[1].target, "/area.aspx?areaid=1&x=%22");
}

TEST(Http, TrickleSendsTheWholeDocumentInPieces) {
  HttpFixture::Options o;
  // A short duration keeps the test quick while the document still goes out in parts.
  o.trickle_duration = std::chrono::milliseconds(64);
  HttpFixture http(o);
  auto c = client_of(http);
  size_t pieces = 0;
  std::string body;
  const auto res = c.Get("/trickle", [&](const char* data, size_t n) {
    ++pieces;
    body.append(data, n);
    return true;
  });
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(body, HttpFixture::trickle_document());
  EXPECT_EQ(body.size(), 64u * 1024);
  // TCP may merge or split what the server writes, so just a lower bound on the number of pieces
  // is reliable.
  EXPECT_GE(pieces, 2u);
  // The closing tag has 7 characters, so it must start 7 before the end. This shows that the tail
  // arrived and nothing follows it.
  EXPECT_EQ(body.rfind("</list>"), body.size() - 7);
}

TEST(Http, HoldSendsItsFirstBytesAndFinishesWhenReleased) {
  HttpFixture http;
  const auto& o = http.options();
  std::mutex mutex;
  std::condition_variable changed;
  std::string received;

  auto download = std::async(std::launch::async, [&] {
    auto c = client_of(http);
    return c.Get("/hold", [&](const char* data, size_t size) {
      {
        // The callback runs on the download thread while the test thread reads the same string, so
        // both sides take the mutex. It is released before the notify, so the woken thread can
        // lock at once.
        std::lock_guard lock(mutex);
        received.append(data, size);
      }
      changed.notify_all();
      return true;
    });
  });
  ASSERT_TRUE(http.wait_holding(kWait));
  {
    std::unique_lock lock(mutex);
    // The server reaching its hold does not mean that the bytes have reached the client, so their
    // arrival is awaited separately.
    ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return received.size() >= o.hold_bytes; }));
    EXPECT_EQ(received.size(), o.hold_bytes);  // nothing past the hold point before the release
  }
  http.release_hold();
  ASSERT_EQ(download.wait_for(kWait), std::future_status::ready);
  const auto res = download.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The string is read without the lock here because get() has returned and the download thread no
  // longer writes to it.
  ASSERT_EQ(received.size(), o.hold_total);
  // Checks one byte in 97 against a value computed from its position, which would reveal shifted
  // or repeated blocks.
  for (size_t i = 0; i < received.size(); i += 97) EXPECT_EQ(received[i], HttpFixture::hold_byte(i)) << i;
  EXPECT_EQ(http.count("/hold"), 1u);
}

TEST(Http, HoldEndsWhenTheClientGoesAway) {
  HttpFixture http;
  auto download = std::async(std::launch::async, [&] {
    auto c = client_of(http);
    size_t got = 0;
    // The client gives up once it has the bytes sent before the hold.
    return c.Get("/hold", [&](const char*, size_t size) {
      got += size;
      // Returning false makes the client library cancel the request, so the result is an error
      // although the server had begun to answer.
      return got < http.options().hold_bytes;
    });
  });
  ASSERT_TRUE(http.wait_holding(kWait));
  ASSERT_EQ(download.wait_for(kWait), std::future_status::ready);
  EXPECT_FALSE(download.get());  // cancelled by the client
  // No release: the held response notices that its client is gone.
  EXPECT_TRUE(http.wait_not_holding(kWait));
}

}  // namespace
}  // namespace fakepeer
