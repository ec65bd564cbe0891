/*
 * Turns the avcli command line into a checked Args, or throws BadArgs with one line naming the
 * fault. The mode is read first because it decides which options are allowed; the options then
 * follow as name and value pairs, each handed to a parser for its kind. Required options are
 * checked last. No socket is opened for media here, but a host name given to --centre is looked up
 * during parsing, which can take time.
 */
#include "tests/avcli/AvcliArgs.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/wire/Ipv4.h"

namespace avcli {

namespace {

// from_chars takes no leading blank or sign for an unsigned type, so " 5", "+5" and "-1" fail.
// Comparing the end pointer refuses trailing text such as "12x", and a number too large for 64
// bits comes back as an error code. Because of max, callers can narrow the result without loss.
uint64_t parse_unsigned(const std::string& option, const std::string& text, uint64_t max) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v > max) {
    throw BadArgs(option + ": not a whole number from 0 to " + std::to_string(max) + ": '" + text + "'");
  }
  return v;
}

double parse_seconds(const std::string& option, const std::string& text, bool zero_ok) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also reads "inf" and "nan", hence the finite check. The ceiling of one year,
  // 31,536,000 seconds, keeps the later conversion to whole milliseconds well within 64 bits.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v) || v < 0 ||
      (!zero_ok && v == 0) || v > 86400.0 * 365) {
    throw BadArgs(option + ": not a number of seconds" + (zero_ok ? "" : " above 0") + ": '" + text + "'");
  }
  return v;
}

// A dotted address, or a host name resolved to its first IPv4 address.
uint32_t resolve(const std::string& host) {
  // A dotted address is used as it is and never reaches the resolver.
  if (const auto ip = wire::ipv4_from_text(host)) return *ip;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    throw BadArgs("--centre: unknown host '" + host + "'");
  }
  uint32_t ip = 0;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(&ip, &in->sin_addr, 4);  // network order: first octet lowest
  ::freeaddrinfo(found);
  return ip;
}

void parse_centre(Args& a, const std::string& text) {
  // The last colon separates the port. A missing host is refused here, a missing port by the
  // number parser, which rejects empty text.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw BadArgs("--centre: expected HOST:PORT, got '" + text + "'");
  // The port is checked before the host, so a bad port is reported without waiting for a lookup.
  const uint64_t port = parse_unsigned("--centre port", text.substr(colon + 1), 65535);
  if (port == 0) throw BadArgs("--centre: port 0 names no peer");
  a.centre_text = text;
  a.centre_port = static_cast<uint16_t>(port);
  a.centre_ip = resolve(text.substr(0, colon));
  if (a.centre_ip == 0 || a.centre_ip == 0xFFFFFFFFu) throw BadArgs("--centre: not a peer address: '" + text + "'");
}

// Keeps the order given and drops repeats: "2,1,2" gives 2 then 1. An empty item, as in "1," or
// "1,,2", is refused by the number parser.
std::vector<uint32_t> parse_channels(const std::string& text) {
  std::vector<uint32_t> out;
  std::set<uint32_t> seen;
  size_t from = 0;
  while (true) {
    const auto comma = text.find(',', from);
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const auto c = static_cast<uint32_t>(parse_unsigned("--channels", part, 32));
    if (c == 0) throw BadArgs("--channels: channels are 1 to 32, got 0");
    if (seen.insert(c).second) out.push_back(c);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

}  // namespace

std::string usage() {
  return "usage: avcli recv --centre HOST:PORT --token N [--net-type N] [--channels 1,2] [--seconds S] "
         "[--timeout S] [--settings FILE]\n"
         "       avcli send --centre HOST:PORT --token N [--seconds S] [--fps 10] [--audio-ms 46] "
         "[--timeout S] [--settings FILE]";
}

Args parse_args(const std::vector<std::string>& argv) {
  if (argv.size() < 2) throw BadArgs("missing the mode: recv or send");
  Args a;
  if (argv[1] == "recv") {
    a.mode = Mode::Recv;
  } else if (argv[1] == "send") {
    a.mode = Mode::Send;
  } else {
    throw BadArgs("unknown mode '" + argv[1] + "': recv or send");
  }
  bool have_centre = false;
  bool have_token = false;
  std::set<std::string> given;
  for (size_t i = 2; i < argv.size(); ++i) {
    const std::string& opt = argv[i];
    // These lists decide what is accepted, and the chain below what is stored. A new option needs
    // both: listed here alone, it would be accepted and its value dropped.
    const bool recv_only = opt == "--net-type" || opt == "--channels";
    const bool send_only = opt == "--fps" || opt == "--audio-ms";
    const bool known = recv_only || send_only || opt == "--centre" || opt == "--token" || opt == "--seconds" ||
                       opt == "--timeout" || opt == "--settings";
    if (!known) throw BadArgs("unknown argument '" + opt + "'");
    if ((recv_only && a.mode != Mode::Recv) || (send_only && a.mode != Mode::Send)) {
      throw BadArgs(opt + " is not an option of avcli " + argv[1]);
    }
    // A repeat is an error, so no earlier value is silently overridden.
    if (!given.insert(opt).second) throw BadArgs(opt + " given twice");
    if (i + 1 >= argv.size()) throw BadArgs(opt + " needs a value");
    // The next argument is the value whatever it looks like: in "--token --seconds", "--seconds"
    // is read as the token and refused as a number. The increment keeps the loop from taking the
    // value for an option.
    const std::string& v = argv[++i];
    if (opt == "--centre") {
      parse_centre(a, v);
      have_centre = true;
    } else if (opt == "--token") {
      a.token = static_cast<uint32_t>(parse_unsigned(opt, v, UINT32_MAX));
      have_token = true;
    } else if (opt == "--net-type") {
      a.net_type = static_cast<uint16_t>(parse_unsigned(opt, v, 65535));
    } else if (opt == "--channels") {
      a.channels = parse_channels(v);
    } else if (opt == "--seconds") {
      // Zero is allowed here and ends the run at the first time check after registration;
      // --timeout must be above zero.
      a.seconds = parse_seconds(opt, v, true);
    } else if (opt == "--timeout") {
      a.timeout = parse_seconds(opt, v, false);
    } else if (opt == "--fps") {
      const auto fps = static_cast<double>(parse_unsigned(opt, v, 100));
      // Zero must not get through, since the sender divides by this to get its frame interval: 10
      // gives 100,000 microseconds.
      if (fps == 0) throw BadArgs("--fps: from 1 to 100, got 0");
      a.fps = fps;
    } else if (opt == "--audio-ms") {
      a.audio_ms = static_cast<uint32_t>(parse_unsigned(opt, v, 10000));
      if (a.audio_ms < 5) throw BadArgs("--audio-ms: from 5 to 10000, got " + v);
    } else if (opt == "--settings") {
      // Only the name is checked here; main() tests that the file exists.
      if (v.empty()) throw BadArgs("--settings: an empty file name");
      a.settings = v;
    }
  }
  // Flags record presence because a value cannot: 0 is both the default token and a valid one.
  if (!have_centre) throw BadArgs("--centre HOST:PORT is required");
  if (!have_token) throw BadArgs("--token N is required");
  return a;
}

}  // namespace avcli
