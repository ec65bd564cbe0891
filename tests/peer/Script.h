// What one connection of the fake service does, step by step. Every wait
// has a limit; a failed step ends the script with a result that names the
// role, the connection, the step and what arrived instead.
#pragma once

#include "tests/peer/Body.h"
#include "tests/peer/Recorder.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fakepeer {

inline constexpr Millis kDefaultLimit{5000};
// No single wait of a script may be longer than this.
inline constexpr Millis kLongestWait{120000};
// Pause between the writes of a send cut into pieces, so that they leave as
// separate segments.
inline constexpr Millis kPieceGap{5};

struct Step {
  enum class Kind { Expect, ExpectClosed, Send, Reply, Close, Delay };
  // An empty answer means the check passed; anything else is the reason it failed.
  using Check = std::function<std::string(const Record&)>;
  using Maker = std::function<Bytes(const Record& last)>;

  Kind kind = Kind::Expect;
  uint32_t command = 0;
  Check check;
  Maker maker;
  Millis limit = kDefaultLimit;
  Millis delay{0};
  Bytes bytes;
  int pieces = 1;

  std::string describe() const;
};

class Script {
 public:
  explicit Script(std::string name = {}) : name_(std::move(name)) {}

  // Waits for the next command frame (header-only packets skipped) and
  // compares the body's first field with `command`.
  Script& expect(uint32_t command, Millis limit = kDefaultLimit) { return expect(command, nullptr, limit); }
  Script& expect(uint32_t command, Step::Check check, Millis limit = kDefaultLimit);
  // Waits until the client closes; a command arriving first is a failure.
  Script& expect_closed(Millis limit = kDefaultLimit);
  Script& send(Bytes packet, int pieces = 1) { return send_after(std::move(packet), Millis(0), pieces); }
  Script& send(const Body& body, int pieces = 1) { return send(body.packet(), pieces); }
  Script& send_after(Bytes packet, Millis delay, int pieces = 1);
  Script& send_after(const Body& body, Millis delay, int pieces = 1) {
    return send_after(body.packet(), delay, pieces);
  }
  // Sends what `make` builds from the last frame an expect took.
  Script& reply(Step::Maker make, int pieces = 1);
  Script& close();
  Script& delay(Millis d);

  const std::string& name() const { return name_; }
  const std::vector<Step>& steps() const { return steps_; }

 private:
  static Millis bounded(Millis m);
  // Appends one step; the builders above fill in their fields.
  Script& add(Step step);

  std::string name_;
  std::vector<Step> steps_;
};

struct ScriptResult {
  std::string role;
  uint64_t connection = 0;
  std::string script;
  bool ok = false;
  size_t step = 0;  // 1-based number of the failed step (0: before any step)
  std::string step_text;
  std::string failure;

  std::string describe() const;
};

std::ostream& operator<<(std::ostream& out, const ScriptResult& r);

}  // namespace fakepeer
