#pragma once

// The command line of avcli, checked before anything opens: each bad
// argument gives one line saying which.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace avcli {

enum class Mode { Recv, Send };

struct Args {
  Mode mode = Mode::Recv;
  std::string centre_text;  // as given, for messages
  uint32_t centre_ip = 0;   // first octet lowest
  uint16_t centre_port = 0;
  uint32_t token = 0;
  uint16_t net_type = 0;
  std::vector<uint32_t> channels{1, 2};
  std::optional<double> seconds;  // none: until a signal (or the centre is lost)
  double timeout = 10;
  double fps = 10;
  uint32_t audio_ms = 46;
  std::optional<std::string> settings;
};

// A bad command line; what() is the one line to print.
struct BadArgs : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// argv[1] is the mode. Throws BadArgs.
Args parse_args(const std::vector<std::string>& argv);

std::string usage();

}  // namespace avcli
