#include "tests/peer/Recorder.h"

#include "tests/peer/Body.h"

namespace fakepeer {

uint32_t Record::command() const {
  return kind == Kind::Frame ? BodyView(body).command() : 0;
}

std::string Record::describe() const {
  switch (kind) {
    case Kind::Accepted:
      return "the connection opening";
    case Kind::Closed:
      return "the connection closing" + (note.empty() ? std::string() : " (" + note + ")");
    case Kind::ProtocolError:
      return "a protocol error (" + note + ")";
    case Kind::Frame:
      break;
  }
  if (header_only()) return "a header-only packet (PackType " + std::to_string(header.pack_type) + ")";
  if (body.size() < 4) return "a " + std::to_string(body.size()) + "-byte body with no command";
  return "command " + std::to_string(command()) + " (" + std::to_string(body.size()) + " bytes)";
}

void Recorder::add(Record r) {
  {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(r));
    ++version_;
  }
  changed_.notify_all();
}

std::vector<Record> Recorder::snapshot() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<Record> Recorder::commands(uint64_t connection) const {
  std::lock_guard lock(mutex_);
  std::vector<Record> out;
  for (const auto& r : records_) {
    if (r.connection == connection && r.is_command()) out.push_back(r);
  }
  return out;
}

bool Recorder::wait_for(const Predicate& predicate, Millis limit) const {
  const auto deadline = SteadyClock::now() + limit;
  std::optional<uint64_t> seen;
  for (;;) {
    std::vector<Record> copy;
    {
      std::unique_lock lock(mutex_);
      if (seen && !changed_.wait_until(lock, deadline, [&] { return version_ != *seen || interrupted_; })) {
        return false;
      }
      seen = version_;
      copy = records_;
    }
    if (predicate(copy)) return true;
    if (interrupted()) return false;
  }
}

size_t Recorder::header_only_before(uint64_t connection, uint32_t command) const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& r : records_) {
    if (r.connection != connection) continue;
    if (r.header_only()) ++count;
    if (r.is_command() && r.command() == command) break;
  }
  return count;
}

std::optional<Record> Recorder::next_event(uint64_t connection, size_t& cursor,
                                           SteadyClock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  for (;;) {
    for (; cursor < records_.size(); ++cursor) {
      const Record& r = records_[cursor];
      if (r.connection != connection || r.kind == Record::Kind::Accepted || r.header_only()) continue;
      return records_[cursor++];
    }
    if (interrupted_) return std::nullopt;
    const size_t size = records_.size();
    if (!changed_.wait_until(lock, deadline, [&] { return records_.size() != size || interrupted_; })) {
      return std::nullopt;
    }
  }
}

bool Recorder::pause_until(SteadyClock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_until(lock, deadline, [&] { return interrupted_; });
}

void Recorder::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    ++version_;
  }
  changed_.notify_all();
}

bool Recorder::interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

}  // namespace fakepeer
