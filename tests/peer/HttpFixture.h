// A small HTTP server on 127.0.0.1 for the download, update and page tests:
//   /ok        200 with Content-Length
//   /chunked   200, chunked transfer
//   /redirect  302 to /ok
//   /redirect-to?url=U  302 to U
//   /trickle   trickle_document() in trickle_pieces equal pieces spread
//              evenly over trickle_duration (a slow line that never stalls)
//   /hold      sends hold_bytes of hold_total, then waits until released,
//              until the client goes away, or until hold_limit passes
//   /files/... files from a temporary folder (put_file)
//   /s/...     scripted per path (script(); see PathScript)
//   pages      any other path given to put_page(), whatever the query
//   folders    <prefix><name>: the file <name> of a folder given to
//              serve_folder() (a plain name: no other folder is reachable)
// anything else is 404. Requests are counted per path and logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace fakepeer {

class HttpFixture {
 public:
  struct Options {
    uint16_t port = 0;
    std::string ok_body = "the quick brown fox";
    std::vector<std::string> chunks = {"first chunk,", " second chunk,", " last chunk"};
    size_t hold_bytes = 1000;
    size_t hold_total = 4000;
    std::chrono::milliseconds hold_limit{30000};
    std::chrono::milliseconds trickle_duration{3000};
    size_t trickle_pieces = 64;
    // HTTPS with a self-signed certificate made at start (EC P-256, for
    // localhost and 127.0.0.1), whose PEM file is ca_file().
    bool tls = false;
  };

  // What a scripted path (/s/<name>) answers, to GET and HEAD alike.
  struct PathScript {
    static constexpr size_t kNever = size_t(-1);
    std::string body;
    int status = 0;                 // an error status with a body of its own instead
    std::string redirect;           // a 302 to this location instead
    bool head_without_length = false;
    std::optional<size_t> announce;  // the length HEAD announces, when not the body's
    size_t drop_after = kNever;     // the connection closes at this offset of the body
    size_t drop_times = 0;          // ... in the first N GETs (0: every GET)
    bool ignore_range = false;      // answers 200 with the whole body to a Range request
    size_t stall_after = kNever;    // sends up to this offset, then waits as /hold does
  };
  // One request as it arrived.
  struct RequestRecord {
    std::string method;
    std::string path;
    std::string target;         // the path with its query, as requested
    std::string range;          // the Range header, empty when none
    std::string cache_control;  // the Cache-Control header
    std::chrono::steady_clock::time_point time;  // when it arrived
  };

  HttpFixture();
  explicit HttpFixture(Options options);
  ~HttpFixture();
  HttpFixture(const HttpFixture&) = delete;
  HttpFixture& operator=(const HttpFixture&) = delete;

  uint16_t port() const { return port_; }
  std::string base_url() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  // The certificate of the TLS mode (empty path otherwise).
  const std::filesystem::path& ca_file() const { return ca_file_; }
  const Options& options() const { return options_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Writes a file under folder(); it is served as /files/<name>.
  void put_file(const std::string& name, std::string_view content);
  // Lets every held /hold response (and later ones) finish.
  void release_hold();
  // True once a /hold response has sent its first hold_bytes and started to wait.
  bool wait_holding(std::chrono::milliseconds limit) const;
  // True when no /hold response waits (released, client gone, or limit passed).
  bool wait_not_holding(std::chrono::milliseconds limit) const;
  // Expected byte at `offset` of the /hold body (a repeating pattern).
  static char hold_byte(size_t offset) { return char('a' + offset % 26); }
  // The /trickle body: a well-formed XML document of exactly 64 KiB, a root
  // "list" of "item" elements.
  static const std::string& trickle_document();

  size_t count(const std::string& path) const;
  // True once `count` requests of the path have arrived within the limit.
  bool wait_count(const std::string& path, size_t count, std::chrono::milliseconds limit) const;

  // Serves `body` at exactly `path` (the query is not looked at), or, for a
  // path given with its query ("/a.aspx?id=1"), to that exact request only.
  void put_page(const std::string& path, std::string body, std::string content_type);
  // Answers `path` from its query (decoded parameters): the body, or nothing
  // to leave the path to the pages. Routes come before pages.
  using Route = std::function<std::optional<std::string>(const std::map<std::string, std::string>& query)>;
  void put_route(const std::string& path, Route route);

  // Serves each file of `folder` (read at each request) as prefix + its
  // name; `prefix` begins and ends with "/".
  void serve_folder(const std::string& prefix, std::filesystem::path folder);

  // Scripts /s/<name>; its address is base_url() + "/s/" + name.
  void script(const std::string& name, PathScript s);
  std::string script_url(const std::string& name) const { return base_url() + "/s/" + name; }
  // Every request so far, in arrival order; those of one path alone.
  std::vector<RequestRecord> requests() const;
  std::vector<RequestRecord> requests(const std::string& path) const;

 private:
  bool hold(size_t offset, size_t length, void* sink);
  // Waits as /hold does; true when released.
  bool wait_released(void* sink);
  void serve_script(const void* request, void* response);
  // The file a path names in a served folder; empty when none.
  std::filesystem::path served_file(const std::string& path) const;
  bool trickle(size_t offset, void* sink);

  Options options_;
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, size_t> counts_;
  std::map<std::string, std::shared_ptr<const PathScript>> scripts_;
  std::map<std::string, size_t> script_gets_;
  struct Page {
    std::string body;
    std::string content_type;
  };
  std::map<std::string, std::shared_ptr<const Page>> pages_;
  std::map<std::string, std::vector<std::shared_ptr<const Route>>> routes_;
  std::map<std::string, std::filesystem::path> folders_;  // by prefix
  std::vector<RequestRecord> log_;
  bool released_ = false;
  bool stopping_ = false;
  bool listen_ended_ = false;
  size_t holding_ = 0;        // responses waiting now
  size_t holds_started_ = 0;  // responses that have waited at all
};

}  // namespace fakepeer
