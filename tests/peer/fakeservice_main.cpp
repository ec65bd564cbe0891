// fakeservice --script FILE [--balancer P] [--im P] [--room NAME=P]... [--http P] [--files DIR] [--serve]
// fakeservice --files DIR [--http P] --serve
// fakeservice --demo FILE [--members N] [--lines-per-s R] [--managers N] [--tls-ca PEM]
// Prints one "role port" line per listener, runs the JSON script and exits 0
// when every script finished, 1 with the failing step otherwise. With
// --serve it keeps serving until SIGTERM or SIGINT. --files serves every
// file under DIR as /files/<its path under DIR> (read once, at start).
// --demo runs the demo service of FILE (Demo.h) on ephemeral ports, prints
// its "role port" lines and serves until SIGTERM or SIGINT; after each chat
// period that wrote lines it prints "demo: N lines sent" on standard error,
// and "demo: room R read C" for each command C a room's listener reads;
// with "own_mic" it prints "own mic: V slices, A audio; relay: K to R
// receivers" each second (what the own mic's sender got to the centre, and
// how many of those packets the relay sent on to how many receivers).
// --members and --lines-per-s make its rooms heavier or lighter, --managers
// lists that many room managers to the owner's lookup (DemoLoad).
// The demo serves the gift pictures of the folder "demo-gifts" beside the
// program's folder (where demo_pictures draws them) as /giftpics/<file>.
#include "tests/peer/Demo.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/HttpFixture.h"
#include "tests/peer/ScriptFile.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

struct Arguments {
  std::string script;
  std::map<std::string, uint16_t> ports;  // role -> port
  std::optional<uint16_t> http;
  std::string files;
  std::string demo;
  fakepeer::DemoLoad load;
  bool serve = false;
  std::string tls_ca;  // where the demo's TLS certificate is copied
};

size_t parse_count(const std::string& text) {
  size_t used = 0;
  const unsigned long long v = std::stoull(text, &used);
  if (used != text.size() || text.front() == '-') throw std::invalid_argument("not a count: " + text);
  return size_t(v);
}

double parse_rate(const std::string& text) {
  size_t used = 0;
  const double v = std::stod(text, &used);
  if (used != text.size()) throw std::invalid_argument("not a rate: " + text);
  return v;
}

uint16_t parse_port(const std::string& text) {
  size_t used = 0;
  const unsigned long v = std::stoul(text, &used);
  if (used != text.size() || v > 65535) throw std::invalid_argument("not a port: " + text);
  return uint16_t(v);
}

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--script") {
      a.script = value();
    } else if (arg == "--balancer") {
      a.ports[fakepeer::kBalancer] = parse_port(value());
    } else if (arg == "--im") {
      a.ports[fakepeer::kIm] = parse_port(value());
    } else if (arg == "--room") {
      const std::string v = value();
      const auto eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw std::invalid_argument("--room needs NAME=PORT");
      a.ports[fakepeer::room(v.substr(0, eq))] = parse_port(v.substr(eq + 1));
    } else if (arg == "--http") {
      a.http = parse_port(value());
    } else if (arg == "--files") {
      a.files = value();
    } else if (arg == "--demo") {
      a.demo = value();
    } else if (arg == "--members") {
      a.load.members = parse_count(value());
    } else if (arg == "--lines-per-s") {
      a.load.lines_per_s = parse_rate(value());
    } else if (arg == "--managers") {
      a.load.managers = parse_count(value());
    } else if (arg == "--tls-ca") {
      a.tls_ca = value();
    } else if (arg == "--serve") {
      a.serve = true;
    } else {
      throw std::invalid_argument("unknown argument " + arg);
    }
  }
  if (!a.demo.empty()) {
    if (!a.script.empty() || !a.files.empty() || !a.ports.empty() || a.http) {
      throw std::invalid_argument(
          "--demo takes no other argument than --members, --lines-per-s, --managers and --tls-ca");
    }
    return a;
  }
  if (a.load.members || a.load.lines_per_s || a.load.managers || !a.tls_ca.empty()) {
    throw std::invalid_argument("--members, --lines-per-s, --managers and --tls-ca go with --demo");
  }
  if (a.script.empty() && (a.files.empty() || !a.serve)) {
    throw std::invalid_argument("--script FILE is required (or --files DIR with --serve)");
  }
  return a;
}

int run_demo(const std::string& file, const fakepeer::DemoLoad& load, const std::string& tls_ca,
             const sigset_t& stop_signals) {
  fakepeer::DemoData data = fakepeer::DemoData::from_file(file);
  fakepeer::apply_load(data, load);
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) data.gift_pictures = program.parent_path().parent_path() / "demo-gifts";
  fakepeer::DemoService demo(std::move(data));
  demo.on_lines_sent([](size_t total) {
    std::fprintf(stderr, "demo: %zu lines sent\n", total);
    std::fflush(stderr);
  });
  demo.on_own_mic_counts([](const fakepeer::DemoService::OwnMicCounts& c) {
    std::fprintf(stderr, "own mic: %llu slices, %llu audio; relay: %llu to %zu receivers\n",
                 static_cast<unsigned long long>(c.slices), static_cast<unsigned long long>(c.audio),
                 static_cast<unsigned long long>(c.relayed), c.receivers);
  });
  demo.on_room_command([](uint32_t room_id, uint32_t command) {
    std::fprintf(stderr, "demo: room %u read %u\n", unsigned(room_id), unsigned(command));
    std::fflush(stderr);
  });
  if (!tls_ca.empty() && !demo.tls_ca_file().empty()) {
    // The certificate the client must trust for the demo's TLS listener;
    // written before the ports, so a script that read them can use it.
    // Data without TLS pages has no listener and writes nothing.
    std::filesystem::copy_file(demo.tls_ca_file(), tls_ca, std::filesystem::copy_options::overwrite_existing);
  }
  for (const auto& [role, port] : demo.ports()) std::printf("%s %u\n", role.c_str(), unsigned(port));
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  return 0;
}

int run(const Arguments& args, const sigset_t& stop_signals) {
  if (!args.demo.empty()) return run_demo(args.demo, args.load, args.tls_ca, stop_signals);
  const nlohmann::json doc =
      args.script.empty() ? nlohmann::json{{"roles", nlohmann::json::object()}} : fakepeer::load_script_file(args.script);

  fakepeer::FakeService service;
  for (const auto& [role, port] : args.ports) service.add_role(role, port);
  bool want_http = args.http.has_value() || !args.files.empty();
  for (const auto& role : fakepeer::script_roles(doc)) {
    if (role == "http") {
      want_http = true;
    } else if (!args.ports.count(role)) {
      service.add_role(role, 0);
    }
  }
  std::optional<fakepeer::HttpFixture> http;
  if (want_http) {
    fakepeer::HttpFixture::Options options;
    options.port = args.http.value_or(0);
    http.emplace(options);
  }
  if (!args.files.empty()) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(args.files)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      http->put_file(std::filesystem::relative(e.path(), args.files).generic_string(), bytes);
    }
  }
  const fakepeer::PortOf port_of = [&](const std::string& role) -> uint16_t {
    if (role == "http") {
      if (!http) throw std::invalid_argument("no http listener");
      return http->port();
    }
    if (role == "closed") return service.closed_port();
    return service.port(role);
  };
  fakepeer::install_scripts(service, doc, port_of);

  for (const auto& role : service.roles()) std::printf("%s %u\n", role.c_str(), unsigned(service.port(role)));
  if (http) std::printf("http %u\n", unsigned(http->port()));
  std::fflush(stdout);

  if (args.serve) {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
  } else if (!service.wait_settled(fakepeer::script_limit(doc))) {
    std::printf("time limit of %lld ms passed\n",
                static_cast<long long>(fakepeer::script_limit(doc).count()));
  }

  int failures = 0;
  for (const auto& r : service.results()) {
    if (!r.ok) {
      std::printf("FAILED %s\n", r.describe().c_str());
      ++failures;
    }
  }
  if (!args.serve) {
    for (const auto& pending : service.pending_scripts()) {
      std::printf("NOT FINISHED %s\n", pending.c_str());
      ++failures;
    }
  }
  if (failures == 0) std::printf("all scripts finished\n");
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Arguments args;
  try {
    args = parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(
        stderr,
        "fakeservice: %s\nusage: fakeservice --script FILE [--balancer P] [--im P] [--room NAME=P]... "
        "[--http P] [--serve]\n       fakeservice --demo FILE [--members N] [--lines-per-s R] [--managers N] "
        "[--tls-ca PEM]\n",
        e.what());
    return 2;
  }
  try {
    return run(args, stop_signals);
  } catch (const std::exception& e) {
    std::printf("FAILED %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
}
