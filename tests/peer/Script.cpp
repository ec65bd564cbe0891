#include "tests/peer/Script.h"

#include <stdexcept>

namespace fakepeer {

std::string Step::describe() const {
  const auto ms = [](Millis m) { return std::to_string(m.count()) + " ms"; };
  switch (kind) {
    case Kind::Expect:
      return "expect command " + std::to_string(command) + " within " + ms(limit);
    case Kind::ExpectClosed:
      return "expect the client to close within " + ms(limit);
    case Kind::Send: {
      std::string text = "send ";
      text += bytes.size() >= kHeaderSize + 4 ? "command " + std::to_string(BodyView(bytes).u32(kHeaderSize))
                                              : std::string("a header-only packet");
      text += " (" + std::to_string(bytes.size()) + " bytes";
      if (pieces > 1) text += " in " + std::to_string(pieces) + " writes";
      text += ")";
      if (delay.count() > 0) text += " after " + ms(delay);
      return text;
    }
    case Kind::Reply:
      return "reply to the last command";
    case Kind::Close:
      return "close the connection";
    case Kind::Delay:
      return "wait " + ms(delay);
  }
  return "?";
}

Millis Script::bounded(Millis m) {
  if (m < Millis(0) || m > kLongestWait) {
    throw std::invalid_argument("a script wait must lie between 0 and " +
                                std::to_string(kLongestWait.count()) + " ms");
  }
  return m;
}

Script& Script::add(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

Script& Script::expect(uint32_t command, Step::Check check, Millis limit) {
  return add({.kind = Step::Kind::Expect, .command = command, .check = std::move(check), .limit = bounded(limit)});
}

Script& Script::expect_closed(Millis limit) {
  return add({.kind = Step::Kind::ExpectClosed, .limit = bounded(limit)});
}

Script& Script::send_after(Bytes packet, Millis delay, int pieces) {
  return add({.kind = Step::Kind::Send,
              .delay = bounded(delay),
              .bytes = std::move(packet),
              .pieces = pieces < 1 ? 1 : pieces});
}

Script& Script::reply(Step::Maker make, int pieces) {
  return add({.kind = Step::Kind::Reply, .maker = std::move(make), .pieces = pieces < 1 ? 1 : pieces});
}

Script& Script::close() { return add({.kind = Step::Kind::Close}); }

Script& Script::delay(Millis d) { return add({.kind = Step::Kind::Delay, .delay = bounded(d)}); }

std::string ScriptResult::describe() const {
  std::string text = "role " + role + ", connection " + std::to_string(connection);
  if (!script.empty()) text += ", script '" + script + "'";
  if (ok) return text + ": finished";
  if (step > 0) text += ", step " + std::to_string(step) + " (" + step_text + ")";
  return text + ": " + failure;
}

std::ostream& operator<<(std::ostream& out, const ScriptResult& r) {
  return out << r.describe();
}

}  // namespace fakepeer
