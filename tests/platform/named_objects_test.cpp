#include "platform/NamedObjects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"

using platform::InstanceLock;
using platform::SharedMemory;
using testsupport::ChildProcess;
using testsupport::ChildSide;

namespace {

// A name no other run uses; removed again when the test ends.
class UniqueName {
 public:
  UniqueName() {
    static int counter = 0;
    name_ = "chamberly_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  }
  ~UniqueName() { SharedMemory::remove(name_); }
  const std::string& str() const { return name_; }
  // Where the object shows in the shared-memory folder.
  std::filesystem::path file() const { return "/dev/shm" + platform::user_object_name(name_); }

 private:
  std::string name_;
};

}  // namespace

TEST(SharedMemory, CreatedZeroFilledPrivateToTheUserAndSharedByEveryOpener) {
  UniqueName name;
  auto first = SharedMemory::open(name.str(), 44);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 44u);
  for (size_t i = 0; i < first->size(); ++i) ASSERT_EQ(first->data()[i], 0) << i;

  // The user id is part of the object's name; nobody else may read it.
  EXPECT_EQ(platform::user_object_name(name.str()), "/" + name.str() + "_" + std::to_string(::geteuid()));
  struct stat st {};
  ASSERT_EQ(::stat(name.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  {
    auto lock = first->lock();
    std::memcpy(first->data(), "abcd", 4);
  }
  auto second = SharedMemory::open(name.str(), 44);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::memcmp(second->data(), "abcd", 4), 0);

  // A larger opener grows it with zeros and keeps what is there.
  auto larger = SharedMemory::open(name.str(), 100);
  ASSERT_TRUE(larger);
  EXPECT_EQ(std::memcmp(larger->data(), "abcd", 4), 0);
  EXPECT_EQ(larger->data()[99], 0);

  EXPECT_TRUE(SharedMemory::remove(name.str()));
  EXPECT_FALSE(SharedMemory::remove(name.str()));
  // Mappings made before stay usable.
  EXPECT_EQ(std::memcmp(second->data(), "abcd", 4), 0);
}

TEST(SharedMemory, NamesThatCannotNameAnObjectAreRefused) {
  const std::string too_long(300, 'x');
  for (const std::string& bad : {std::string(), std::string("a/b"), std::string("a\0b", 3), too_long}) {
    EXPECT_EQ(SharedMemory::open(bad, 44), nullptr) << bad.size();
    EXPECT_TRUE(platform::user_object_name(bad).empty()) << bad.size();
  }
  UniqueName name;
  EXPECT_EQ(SharedMemory::open(name.str(), 0), nullptr);
}

// Each process adds one, many times, by reading and writing the counter in
// two separate steps: only the lock keeps increments from being lost.
TEST(SharedMemory, LockSerialisesProcesses) {
  UniqueName name;
  constexpr int kChildren = 4;
  constexpr int kRounds = 3000;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(std::make_unique<ChildProcess>([&](const ChildSide& side) {
      auto block = SharedMemory::open(name.str(), sizeof(uint32_t));
      if (!block) return 3;
      if (side.receive() != 'g') return 4;
      for (int i = 0; i < kRounds; ++i) {
        auto lock = block->lock();
        volatile uint32_t* counter = reinterpret_cast<volatile uint32_t*>(block->data());
        const uint32_t seen = *counter;
        std::this_thread::yield();
        *counter = seen + 1;
      }
      return 0;
    }));
  }
  for (auto& child : children) child->send('g');
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
  auto block = SharedMemory::open(name.str(), sizeof(uint32_t));
  ASSERT_TRUE(block);
  uint32_t total = 0;
  std::memcpy(&total, block->data(), sizeof total);
  EXPECT_EQ(total, static_cast<uint32_t>(kChildren * kRounds));
}

// flock() alone does not keep apart the threads that share one object.
TEST(SharedMemory, LockSerialisesThreadsOfOneObject) {
  UniqueName name;
  auto block = SharedMemory::open(name.str(), sizeof(uint32_t));
  ASSERT_TRUE(block);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto lock = block->lock();
        uint32_t v = 0;
        std::memcpy(&v, block->data(), sizeof v);
        ++v;
        std::memcpy(block->data(), &v, sizeof v);
      }
    });
  }
  for (auto& t : threads) t.join();
  uint32_t total = 0;
  std::memcpy(&total, block->data(), sizeof total);
  EXPECT_EQ(total, static_cast<uint32_t>(kThreads * kRounds));
}

TEST(InstanceLock, HeldUntilReleasedAndTheNameGoesWithIt) {
  UniqueName name;
  EXPECT_FALSE(InstanceLock::held_elsewhere(name.str()));  // never made
  {
    InstanceLock lock;
    ASSERT_TRUE(lock.hold(name.str()));
    EXPECT_TRUE(lock.holding());
    EXPECT_TRUE(InstanceLock::held_elsewhere(name.str()));
    // Asking does not take it: it stays held, and asking again agrees.
    EXPECT_TRUE(InstanceLock::held_elsewhere(name.str()));
    InstanceLock rival;
    EXPECT_FALSE(rival.hold(name.str()));
    EXPECT_FALSE(rival.holding());
  }
  EXPECT_FALSE(InstanceLock::held_elsewhere(name.str()));
  EXPECT_FALSE(std::filesystem::exists(name.file()));

  InstanceLock again;
  EXPECT_TRUE(again.hold(name.str()));
  again.release();
  EXPECT_FALSE(InstanceLock::held_elsewhere(name.str()));
  EXPECT_FALSE(again.hold(""));
}

TEST(InstanceLock, AKilledHolderHoldsNothingAndItsNameCanBeTaken) {
  UniqueName name;
  ChildProcess child([&](const ChildSide& side) {
    InstanceLock lock;
    side.send(lock.hold(name.str()) ? 'y' : 'n');
    side.receive();  // holds until killed
    return 0;
  });
  ASSERT_EQ(child.receive(), 'y');
  EXPECT_TRUE(InstanceLock::held_elsewhere(name.str()));
  InstanceLock mine;
  EXPECT_FALSE(mine.hold(name.str()));

  child.kill_hard();
  // The killed holder could not remove its object, but holds nothing.
  EXPECT_TRUE(std::filesystem::exists(name.file()));
  EXPECT_FALSE(InstanceLock::held_elsewhere(name.str()));
  EXPECT_TRUE(mine.hold(name.str()));
  EXPECT_TRUE(InstanceLock::held_elsewhere(name.str()));
}
