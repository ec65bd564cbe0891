#include "client/shell/InstanceRegistry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

using client::TAppCtrl;
using client::TShareMem;
using platform::SharedMemory;
using testsupport::ChildProcess;
using testsupport::ChildSide;

namespace {

// A registry name no other run uses, with its block and the liveness locks
// of killed clients removed when the test ends.
class Registry {
 public:
  Registry() {
    static int counter = 0;
    name_ = "chamberly_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    wide_ = std::u16string(name_.begin(), name_.end());
    raw_ = SharedMemory::open(client::RegistryBlockName(wide_), sizeof(TShareMem));
  }
  ~Registry() {
    SharedMemory::remove(client::RegistryBlockName(wide_));
    for (uint32_t pid : killed_) SharedMemory::remove(client::AliveLockName(pid));
  }
  const std::u16string& name() const { return wide_; }

  // The block as stored, read and written as a foreign client would.
  TShareMem read() {
    TShareMem m;
    auto lock = raw_->lock();
    std::memcpy(&m, raw_->data(), sizeof m);
    return m;
  }
  void write(const TShareMem& m) {
    auto lock = raw_->lock();
    std::memcpy(raw_->data(), &m, sizeof m);
  }
  void store_limit(int32_t limit) {
    TShareMem m = read();
    m.MaxCount = limit;
    write(m);
  }
  std::vector<uint32_t> taken() {
    std::vector<uint32_t> out;
    for (const auto& slot : read().AppHandle) {
      if (slot != 0u) out.push_back(slot);
    }
    return out;
  }
  void killed(uint32_t pid) { killed_.push_back(pid); }

 private:
  std::string name_;
  std::u16string wide_;
  std::unique_ptr<SharedMemory> raw_;
  std::vector<uint32_t> killed_;
};

// A client in a child process: 'o' opens ('y' or 'n'), 'c' closes, 'q'
// ends it the normal way (the registry is destroyed).
class Client {
 public:
  explicit Client(const std::u16string& name)
      : process_([name](const ChildSide& side) {
          TAppCtrl ctrl(name);
          side.send('r');
          for (;;) {
            switch (side.receive()) {
              case 'o':
                side.send(ctrl.Open() ? 'y' : 'n');
                break;
              case 'c':
                side.send(ctrl.Close() ? 'y' : 'n');
                break;
              default:
                return 0;
            }
          }
        }) {
    ready_ = process_.receive() == 'r';
  }
  // Ends the normal way, so the client removes its own liveness lock.
  ~Client() {
    if (!ended_) quit();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool ready() const { return ready_; }
  uint32_t pid() const { return static_cast<uint32_t>(process_.pid()); }

  void ask_open() { process_.send('o'); }
  std::optional<char> answer() { return process_.receive(); }
  std::optional<char> open() {
    ask_open();
    return answer();
  }
  void quit() {
    process_.send('q');
    process_.wait();
    ended_ = true;
  }
  void kill() {
    process_.kill_hard();
    ended_ = true;
  }

 private:
  ChildProcess process_;
  bool ready_ = false;
  bool ended_ = false;
};

std::vector<std::unique_ptr<Client>> start(const std::u16string& name, int count) {
  std::vector<std::unique_ptr<Client>> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(std::make_unique<Client>(name));
    EXPECT_TRUE(out.back()->ready());
  }
  return out;
}

}  // namespace

TEST(InstanceRegistry, NamesOfTheBlockAndTheLivenessLocks) {
  EXPECT_EQ(client::RegistryBlockName(u""), "Vantorel_20160108");
  EXPECT_EQ(client::RegistryBlockName(u"Ovra直播"), "Vantorel_Ovra\xE7\x9B\xB4\xE6\x92\xAD");
  EXPECT_EQ(client::AliveLockName(4321), "Vantorel_alive_4321");
  Registry reg;
  TAppCtrl ctrl(reg.name());
  EXPECT_EQ(ctrl.GetMutex(), std::to_string(::getpid()));
  EXPECT_EQ(ctrl.AppHandle(), static_cast<uint32_t>(::getpid()));
}

TEST(InstanceRegistry, LimitOfFourHoldsUntilAClientDiesOrEnds) {
  Registry reg;
  reg.store_limit(4);
  auto clients = start(reg.name(), 6);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(clients[i]->open(), 'y') << i;
  EXPECT_EQ(clients[4]->open(), 'n');

  // A killed client never closes; the next Open finds its lock gone.
  clients[1]->kill();
  reg.killed(clients[1]->pid());
  EXPECT_EQ(clients[4]->open(), 'y');
  EXPECT_EQ(clients[5]->open(), 'n');

  // One that ends normally frees its slot itself, and its lock.
  const uint32_t ended = clients[0]->pid();
  clients[0]->quit();
  EXPECT_FALSE(platform::InstanceLock::held_elsewhere(client::AliveLockName(ended)));
  EXPECT_EQ(clients[5]->open(), 'y');

  std::vector<uint32_t> expected{clients[2]->pid(), clients[3]->pid(), clients[4]->pid(), clients[5]->pid()};
  std::vector<uint32_t> taken = reg.taken();
  std::sort(expected.begin(), expected.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(reg.read().MaxCount, 4);
}

TEST(InstanceRegistry, StoredLimitZeroRefusesEveryClient) {
  Registry reg;  // a new block: limit 0, all slots free
  auto clients = start(reg.name(), 2);
  EXPECT_EQ(clients[0]->open(), 'n');
  EXPECT_EQ(clients[1]->open(), 'n');
  EXPECT_TRUE(reg.taken().empty());
}

TEST(InstanceRegistry, LimitIsClampedOnReadAndOnWrite) {
  Registry reg;
  TAppCtrl ctrl(reg.name());
  reg.store_limit(25);  // a foreign writer
  EXPECT_EQ(ctrl.MaxCount(), 10);
  EXPECT_EQ(reg.read().MaxCount, 10);

  struct Case {
    int32_t written;
    int32_t stored;
  };
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{4, 4}, Case{10, 10}, Case{11, 10}, Case{INT32_MAX, 10}}) {
    ctrl.SetMaxCount(c.written);
    EXPECT_EQ(reg.read().MaxCount, c.stored) << c.written;
    EXPECT_EQ(ctrl.MaxCount(), c.stored) << c.written;
  }
}

TEST(InstanceRegistry, OpeningTwiceKeepsOneSlotAndCloseFreesIt) {
  Registry reg;
  reg.store_limit(3);
  TAppCtrl ctrl(reg.name());
  EXPECT_TRUE(ctrl.Open());
  EXPECT_TRUE(ctrl.Open());
  EXPECT_EQ(reg.taken(), std::vector<uint32_t>{ctrl.AppHandle()});
  EXPECT_TRUE(ctrl.Close());
  EXPECT_TRUE(reg.taken().empty());
}

TEST(InstanceRegistry, EightClientsRacingAtLimitThreeGetExactlyThreeSlots) {
  Registry reg;
  reg.store_limit(3);
  auto clients = start(reg.name(), 8);
  for (auto& c : clients) c->ask_open();
  int yes = 0;
  for (auto& c : clients) {
    const auto a = c->answer();
    ASSERT_TRUE(a.has_value());
    yes += *a == 'y' ? 1 : 0;
  }
  EXPECT_EQ(yes, 3);
  EXPECT_EQ(reg.taken().size(), 3u);
}

TEST(InstanceRegistry, ABlockThatCannotBeHadRefusesButClosesCleanly) {
  TAppCtrl ctrl(u"no/such");  // no object can carry that name
  EXPECT_FALSE(ctrl.Open());
  EXPECT_EQ(ctrl.MaxCount(), 0);
  ctrl.SetMaxCount(4);
  EXPECT_EQ(ctrl.MaxCount(), 0);
  EXPECT_TRUE(ctrl.Close());
}
