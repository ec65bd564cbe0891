#include "tests/peer/HttpFixture.h"

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fakepeer {
namespace {

// How often a held response looks whether its client is still there.
constexpr std::chrono::milliseconds kHoldProbe{20};
// How often a stop is repeated until the server thread ends.
constexpr std::chrono::milliseconds kStopRetry{10};

std::filesystem::path make_temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fakepeer-http-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so afterwards pattern names the folder
  // that was created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

}  // namespace

HttpFixture::HttpFixture() : HttpFixture(Options()) {}

namespace {

// A self-signed certificate for localhost and 127.0.0.1 and its key, the
// certificate also written to `pem` for the clients to trust.
struct SelfSigned {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  // Both calls accept null, so whatever exists is freed even when MakeSelfSigned throws halfway.
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// Fills an object the caller owns rather than returning one, so its destructor covers each throw
// below.
void MakeSelfSigned(SelfSigned& out, const std::filesystem::path& pem) {
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (!out.key || !out.cert) throw std::runtime_error("the HTTP fixture cannot make a key");
  // The field counts from zero: 2 means X.509 version 3, the version that may carry extensions.
  X509_set_version(out.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 1);
  // Valid from an hour ago, so a slightly late clock still accepts it, and for 7 * 24 * 3600 =
  // 604800 seconds from now.
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 7 * 24 * 3600);
  X509_set_pubkey(out.cert, out.key);
  X509_NAME* name = X509_get_subject_name(out.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // The same name as subject and issuer, together with signing by its own key, makes the
  // certificate self-signed.
  X509_set_issuer_name(out.cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, out.cert, out.cert, nullptr, nullptr, 0);
  // Clients compare the host they dialled with the alternative names, so both the name and the
  // address are listed. CA:TRUE lets the certificate act as the authority that vouches for itself.
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("the HTTP fixture cannot make its certificate");
    // The certificate takes a copy (-1 appends it), so the extension made here still has to be
    // freed.
    X509_add_ext(out.cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // The signature covers the fields set above, so signing must come after all of them. The call
  // returns the signature's size, and 0 on failure.
  if (X509_sign(out.cert, out.key, EVP_sha256()) == 0) throw std::runtime_error("the HTTP fixture cannot sign");
  FILE* f = std::fopen(pem.c_str(), "w");
  if (!f) throw std::runtime_error("the HTTP fixture cannot write its certificate");
  PEM_write_X509(f, out.cert);
  std::fclose(f);
}

std::unique_ptr<httplib::Server> MakeServer(bool tls, const std::filesystem::path& pem) {
  if (!tls) return std::make_unique<httplib::Server>();
  SelfSigned made;
  MakeSelfSigned(made, pem);
  // The server takes its own references to both.
  auto server = std::make_unique<httplib::SSLServer>(made.cert, made.key);
  if (!server->is_valid()) throw std::runtime_error("the HTTP fixture's TLS server is not valid");
  return server;
}

}  // namespace

// The initializers run in the order the members are declared, and each uses the ones before it.
// The certificate lies beside the temporary folder, not in it, so /files does not serve it: a
// folder x gives x-ca.pem in the same parent.
HttpFixture::HttpFixture(Options options)
    : options_(std::move(options)),
      folder_(make_temp_folder()),
      ca_file_(options_.tls ? folder_.parent_path() / (folder_.filename().string() + "-ca.pem") : std::filesystem::path()),
      server_(MakeServer(options_.tls, ca_file_)) {
  auto& s = *server_;
  // Runs before a route is chosen, so requests that end as 404 are counted and logged too.
  // Unhandled tells httplib to go on with its normal routing.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    {
      std::lock_guard lock(mutex_);
      // Counts go by the path without its query: /a?x=1 and /a?x=2 both add to /a. The log keeps
      // the full target.
      ++counts_[req.path];
      log_.push_back({req.method, req.path, req.target, req.get_header_value("Range"),
                      req.get_header_value("Cache-Control"), std::chrono::steady_clock::now()});
    }
    changed_.notify_all();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.Get("/ok", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(options_.ok_body, "text/plain");
  });
  s.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
    // All chunks go out in one call of the provider. A chunked body has no length to reach, so
    // done() is what ends it.
    res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
      for (const auto& chunk : options_.chunks) {
        if (!sink.write(chunk.data(), chunk.size())) return false;
      }
      sink.done();
      return true;
    });
  });
  s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok", 302); });
  s.Get("/redirect-to", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(req.get_param_value("url"), 302);
  });
  s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
    // httplib calls the provider again with the offset reached so far until the announced size has
    // been sent, so each call of trickle() sends one piece.
    res.set_content_provider(trickle_document().size(), "text/xml",
                             [this](size_t offset, size_t, httplib::DataSink& sink) { return trickle(offset, &sink); });
  });
  s.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(options_.hold_total, "application/octet-stream",
                             [this](size_t offset, size_t length, httplib::DataSink& sink) {
                               return hold(offset, length, &sink);
                             });
  });
  s.Get(R"(/s/.+)", [this](const httplib::Request& req, httplib::Response& res) { serve_script(&req, &res); });
  s.set_mount_point("/files", folder_.string());
  // httplib tries the patterns in the order they were registered, so this catch-all must stay last
  // or it would take /ok and the others.
  s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    // Only the pointers are copied under the lock. The routes run without it, so one may call
    // count() or put_page() without a deadlock, and a slow one does not block other requests.
    std::vector<std::shared_ptr<const Route>> routes;
    {
      std::lock_guard lock(mutex_);
      if (const auto it = routes_.find(req.path); it != routes_.end()) routes = it->second;
    }
    if (!routes.empty()) {
      std::map<std::string, std::string> query;
      // emplace keeps the first value of a repeated parameter: ?a=1&a=2 gives a = 1.
      for (const auto& [name, value] : req.params) query.emplace(name, value);
      for (const auto& route : routes) {
        // Routes are asked in the order they were put, and the first to return a body wins. An
        // empty string is still an answer; only nullopt passes the request on.
        if (auto body = (*route)(query)) {
          res.set_content(*body, body->starts_with("<") ? "text/html; charset=utf-8" : "application/json");
          return;
        }
      }
    }
    std::shared_ptr<const Page> page;
    {
      std::lock_guard lock(mutex_);
      // A page put with its query answers that exact request first.
      auto it = pages_.find(req.target);
      // With only /a.aspx put, a request for /a.aspx?id=1 misses on its target and is answered
      // here by its path.
      if (it == pages_.end()) it = pages_.find(req.path);
      if (it != pages_.end()) page = it->second;
    }
    if (page) {
      res.set_content(page->body, page->content_type.c_str());
      return;
    }
    const std::filesystem::path file = served_file(req.path);
    std::ifstream in(file, std::ios::binary);
    // An empty path means no served folder matched. The 404 has no body here; the error handler
    // adds one.
    if (file.empty() || !in) {
      res.status = 404;
      return;
    }
    const std::string ext = file.extension().string();
    const char* type = ext == ".gif" ? "image/gif" : ext == ".bmp" ? "image/bmp" : "application/octet-stream";
    res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), type);
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Only an empty 404 gets this text, so a script with status 404 keeps its own body.
    if (res.status == 404 && res.body.empty()) res.set_content("not found", "text/plain");
  });

  if (options_.port == 0) {
    const int p = s.bind_to_any_port("127.0.0.1");
    if (p <= 0) throw std::runtime_error("the HTTP fixture cannot bind");
    port_ = uint16_t(p);
  } else {
    if (!s.bind_to_port("127.0.0.1", options_.port)) throw std::runtime_error("the HTTP fixture cannot bind");
    port_ = options_.port;
  }
  // listen_after_bind() blocks until the server is stopped. listen_ended_ then tells the
  // destructor that it need not repeat its stop.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    {
      std::lock_guard lock(mutex_);
      listen_ended_ = true;
    }
    changed_.notify_all();
  });
}

HttpFixture::~HttpFixture() {
  {
    std::lock_guard lock(mutex_);
    // Set before the first stop, so held and trickling responses give up at once. Otherwise the
    // server's loop could wait for its workers until hold_limit passes.
    stopping_ = true;
  }
  changed_.notify_all();
  // A stop that comes before the server thread has started listening is
  // lost, so it is repeated until the thread reports the end of its loop.
  for (;;) {
    server_->stop();
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, kStopRetry, [&] { return listen_ended_; })) break;
  }
  thread_.join();
  // The overloads with an error code do not throw for a file system error, which would end the
  // program if it left a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  if (!ca_file_.empty()) std::filesystem::remove(ca_file_, ignored);
}

void HttpFixture::put_page(const std::string& path, std::string body, std::string content_type) {
  auto page = std::make_shared<const Page>(Page{std::move(body), std::move(content_type)});
  std::lock_guard lock(mutex_);
  // Replaces an earlier page as a whole. A request that already took the old pointer finishes with
  // the old body.
  pages_[path] = std::move(page);
}

void HttpFixture::put_route(const std::string& path, Route route) {
  auto shared = std::make_shared<const Route>(std::move(route));
  std::lock_guard lock(mutex_);
  // Unlike a page, a second route for a path is added behind the first instead of replacing it.
  routes_[path].push_back(std::move(shared));
}

void HttpFixture::serve_folder(const std::string& prefix, std::filesystem::path folder) {
  // The size check refuses a lone "/", which passes the other two tests with its one character.
  if (prefix.size() < 2 || prefix.front() != '/' || prefix.back() != '/') {
    throw std::invalid_argument("a served folder's prefix begins and ends with /");
  }
  std::lock_guard lock(mutex_);
  folders_[prefix] = std::move(folder);
}

std::filesystem::path HttpFixture::served_file(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& [prefix, folder] : folders_) {
    if (!path.starts_with(prefix)) continue;
    const std::string name = path.substr(prefix.size());
    // For prefix /img/, /img/a.gif leaves a.gif. Names with a separator and the dot names are
    // refused, as they could lead out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return {};
    return folder / name;
  }
  return {};
}

// Blocks the calling server thread until release, stop, a lost client or the deadline. The result
// is released_ as it stands then, so the other endings give false unless a release came as well.
// The sink comes as void* because the header declares only httplib's Server.
bool HttpFixture::wait_released(void* sink_ptr) {
  auto& sink = *static_cast<httplib::DataSink*>(sink_ptr);
  std::unique_lock lock(mutex_);
  ++holding_;
  // holding_ falls again at the end but this count never does, so wait_holding() also notices a
  // hold that was over quickly.
  ++holds_started_;
  changed_.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + options_.hold_limit;
  while (!released_ && !stopping_ && std::chrono::steady_clock::now() < deadline) {
    // The socket is probed without the lock, so other handlers can go on. A release in that gap is
    // not lost: wait_for tests the flags before it sleeps.
    lock.unlock();
    const bool client_there = sink.is_writable();
    lock.lock();
    if (!client_there) break;
    changed_.wait_for(lock, kHoldProbe, [&] { return released_ || stopping_; });
  }
  --holding_;
  changed_.notify_all();
  return released_;
}

// With the defaults, the first call has offset 0 and length 4000 and sends bytes 0 to 999. The
// next has offset 1000, waits, and then sends 1000 to 3999.
bool HttpFixture::hold(size_t offset, size_t length, void* sink_ptr) {
  auto& sink = *static_cast<httplib::DataSink*>(sink_ptr);
  // Not released: the response ends here and the client sees a body cut short.
  if (offset >= options_.hold_bytes && !wait_released(sink_ptr)) return false;
  const size_t end =
      offset < options_.hold_bytes ? std::min(options_.hold_bytes, offset + length) : offset + length;
  std::string bytes;
  for (size_t i = offset; i < end; ++i) bytes.push_back(hold_byte(i));
  return sink.write(bytes.data(), bytes.size());
}

void HttpFixture::serve_script(const void* request, void* response) {
  const auto& req = *static_cast<const httplib::Request*>(request);
  auto& res = *static_cast<httplib::Response*>(response);
  // Drops the leading "/s/", so /s/a.bin looks up a.bin.
  const std::string name = req.path.substr(3);
  std::shared_ptr<const PathScript> shared;
  size_t get_number = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = scripts_.find(name);
    if (it == scripts_.end()) {
      res.status = 404;
      return;
    }
    shared = it->second;
    // HEAD requests are not counted, so they use up none of the drop_times.
    if (req.method == "GET") get_number = ++script_gets_[name];
  }
  const PathScript& sc = *shared;
  // A status comes before a redirect, and both come before the HEAD and body handling, for either
  // method.
  if (sc.status != 0) {
    res.status = sc.status;
    res.set_content("error page", "text/plain");
    return;
  }
  if (!sc.redirect.empty()) {
    res.set_redirect(sc.redirect, 302);
    return;
  }
  if (req.method == "HEAD") {
    if (sc.head_without_length) {
      // A chunked provider makes httplib send the headers without a Content-Length.
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink&) { return false; });
    } else {
      const size_t length = sc.announce.value_or(sc.body.size());
      res.set_content_provider(length, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
    }
    return;
  }
  // The server answers as if no Range had been asked for (the request
  // object is the server's own; handlers only see it const).
  if (sc.ignore_range) const_cast<httplib::Request&>(req).ranges.clear();
  // Drops and stalls happen in the first drop_times GETs (all when 0).
  const bool scripted = sc.drop_times == 0 || get_number <= sc.drop_times;
  // With drop_times 2, GETs 1 and 2 are cut and GET 3 gets kNever, the largest size_t, which
  // leaves the body whole.
  const size_t cut = scripted ? sc.drop_after : PathScript::kNever;
  const size_t stop = std::min(cut, scripted ? sc.stall_after : PathScript::kNever);
  // The provider runs after this method has returned, so it holds shared to keep the script alive
  // even if script() replaces it meanwhile.
  res.set_content_provider(sc.body.size(), "application/octet-stream",
                           [this, shared, cut, stop](size_t offset, size_t length, httplib::DataSink& sink) {
                             const PathScript& sc = *shared;
                             const size_t want = offset + length;
                             // For a body of 100 with drop_after 40, a call for 0 to 100 gives end
                             // = 40: 40 bytes go out, and false closes the connection. With
                             // stall_after 40 instead, the other 60 follow after a release. The
                             // max keeps end from falling below offset, where the subtraction
                             // would wrap.
                             const size_t end = std::min(want, std::max(offset, stop));
                             if (end > offset && !sink.write(sc.body.data() + offset, end - offset)) return false;
                             if (end == want) return true;
                             if (end == cut) return false;
                             return wait_released(&sink) && sink.write(sc.body.data() + end, want - end);
                           });
}

void HttpFixture::script(const std::string& name, PathScript sc) {
  std::lock_guard lock(mutex_);
  // The count of GETs stays when a script is replaced, so a new drop_times also counts the GETs
  // already made under that name.
  scripts_[name] = std::make_shared<const PathScript>(std::move(sc));
}

std::vector<HttpFixture::RequestRecord> HttpFixture::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<HttpFixture::RequestRecord> HttpFixture::requests(const std::string& path) const {
  std::vector<RequestRecord> out;
  // The other overload takes the lock itself and returns a copy. Locking here as well would
  // deadlock.
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

const std::string& HttpFixture::trickle_document() {
  static const std::string document = [] {
    constexpr size_t kSize = 64 * 1024;
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><list>";
    const std::string tail = "</list>";
    const std::string item = "<item>0123456789abcdef0123456789abcdef</item>";
    std::string doc = head;
    while (doc.size() + item.size() + tail.size() <= kSize) doc += item;
    // The head takes 44 bytes, the tail 7 and an item 45, so 1455 items fit and 10 spaces bring
    // the total to 65536.
    doc += std::string(kSize - doc.size() - tail.size(), ' ');  // whitespace between elements
    return doc + tail;
  }();
  return document;
}

bool HttpFixture::trickle(size_t offset, void* sink_ptr) {
  auto& sink = *static_cast<httplib::DataSink*>(sink_ptr);
  const std::string& doc = trickle_document();
  const size_t pieces = std::max<size_t>(options_.trickle_pieces, 1);
  // Rounded up, so there are never more pieces than asked for: 65536 in 64 gives 1024 each, in 60
  // gives 1093 with a shorter last one. The minimum of 1 above avoids a division by zero.
  const size_t piece = (doc.size() + pieces - 1) / pieces;
  if (offset > 0) {
    // The pause before every piece but the first: the line is slow, never silent for long.
    std::unique_lock lock(mutex_);
    // By default 3000 / 64 = 46 ms. Other wake-ups of changed_ only test the flag again, so just a
    // stop cuts the pause short.
    if (changed_.wait_for(lock, options_.trickle_duration / pieces, [&] { return stopping_; })) return false;
  }
  const size_t n = std::min(piece, doc.size() - offset);
  return sink.write(doc.data() + offset, n);
}

void HttpFixture::put_file(const std::string& name, std::string_view content) {
  const auto path = folder_ / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  // Catches a failed open too, since writing to an unopened stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void HttpFixture::release_hold() {
  {
    std::lock_guard lock(mutex_);
    // Nothing sets this back, and scripted stalls read it too, so after one release no later
    // response waits.
    released_ = true;
  }
  changed_.notify_all();
}

bool HttpFixture::wait_holding(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Looks at holds ever started, scripted stalls included, so it stays true after the first one.
  return changed_.wait_for(lock, limit, [&] { return holds_started_ > 0; });
}

bool HttpFixture::wait_not_holding(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Also true before any hold has begun; to see one end, call wait_holding() first.
  return changed_.wait_for(lock, limit, [&] { return holding_ == 0; });
}

size_t HttpFixture::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

bool HttpFixture::wait_count(const std::string& path, size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The count is the total since the fixture started, so requests that came before this call are
  // included.
  return changed_.wait_for(lock, limit, [&] {
    auto it = counts_.find(path);
    return it != counts_.end() && it->second >= count;
  });
}

}  // namespace fakepeer
