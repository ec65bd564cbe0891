#include "platform/Interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::Guid;
using platform::IUnknown;
using platform::RefPtr;
using namespace platform::literals;

namespace {

class IFoo : public IUnknown {
 public:
  static constexpr Guid kIID = "{7D1A3C52-0B4E-4F7A-8C11-2E9B5D6A4F01}"_guid;
  virtual int foo() = 0;

 protected:
  ~IFoo() = default;
};

class IBar : public IUnknown {
 public:
  static constexpr Guid kIID = "{7D1A3C52-0B4E-4F7A-8C11-2E9B5D6A4F02}"_guid;
  virtual int bar() = 0;

 protected:
  ~IBar() = default;
};

class INever : public IUnknown {
 public:
  static constexpr Guid kIID = "{7D1A3C52-0B4E-4F7A-8C11-2E9B5D6A4F03}"_guid;

 protected:
  ~INever() = default;
};

class FooBar final : public platform::RefCounted<IFoo, IBar> {
 public:
  explicit FooBar(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~FooBar() override { ++*destroyed_; }
  int foo() override { return 1; }
  int bar() override { return 2; }

 private:
  std::atomic<int>* destroyed_;
};

// A window-like owner that implements its sink without counting.
class Sink final : public platform::NotCounted<IFoo> {
 public:
  int foo() override { return 3; }
};

static_assert(!std::has_virtual_destructor_v<IUnknown>);
static_assert(!std::is_destructible_v<IUnknown>);
static_assert(platform::Interface<IFoo>);
static_assert("{E7F5EB1E-716C-4691-B6B7-0FBD47F34786}"_guid ==
              Guid::parse("e7f5eb1e-716c-4691-b6b7-0fbd47f34786").value());
static_assert(!Guid::parse("{E7F5EB1E-716C-4691-B6B7-0FBD47F3478}").has_value());

}  // namespace

TEST(Guid, ParsesFieldsInReadingOrder) {
  const Guid g = "{E7F5EB1E-716C-4691-B6B7-0FBD47F34786}"_guid;
  EXPECT_EQ(g.data1, 0xE7F5EB1Eu);
  EXPECT_EQ(g.data2, 0x716C);
  EXPECT_EQ(g.data3, 0x4691);
  const std::array<uint8_t, 8> tail = {0xB6, 0xB7, 0x0F, 0xBD, 0x47, 0xF3, 0x47, 0x86};
  EXPECT_EQ(g.data4, tail);
}

TEST(Guid, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"{ECEC7A3E-81DC-415D-A989-48531FADDCB3}", true},
      {"ECEC7A3E-81DC-415D-A989-48531FADDCB3", true},
      {"{ecec7a3e-81dc-415d-a989-48531faddcb3}", true},
      {"", false},
      {"{}", false},
      {"{ECEC7A3E-81DC-415D-A989-48531FADDCB3", false},        // no closing brace
      {"(ECEC7A3E-81DC-415D-A989-48531FADDCB3)", false},       // wrong brackets
      {"{ECEC7A3E-81DC-415D-A989-48531FADDCB3}}", false},      // too long
      {"{ECEC7A3E_81DC-415D-A989-48531FADDCB3}", false},       // separator
      {"{ECEC7A3E-81DC415D--A989-48531FADDCB3}", false},       // dash moved
      {"{ECEC7A3G-81DC-415D-A989-48531FADDCB3}", false},       // not hex
      {"{ECEC7A3E-81DC-415D-A989-48531FADDCB }", false},       // blank
      {"{ECEC7A3E-81DC-415D-A989-48531FADDCB3-0000}", false},  // extra group
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Guid::parse(c.text).has_value(), c.ok) << c.text;
  }
}

TEST(Guid, ToStringRoundTripsInUpperCase) {
  const char* texts[] = {"{02C9DAFA-CC43-422D-A089-E947BDF31D8B}", "{1c91b402-2523-43db-a810-8be9159e395e}",
                         "{00000000-0000-0000-0000-000000000000}"};
  for (const char* text : texts) {
    const Guid g = Guid::parse(text).value();
    const std::string back = platform::to_string(g);
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(back, upper);
    EXPECT_EQ(Guid::parse(back), g);
  }
  EXPECT_NE("{02C9DAFA-CC43-422D-A089-E947BDF31D8B}"_guid, "{02C9DAFA-CC43-422D-A089-E947BDF31D8C}"_guid);
}

TEST(RefCounted, LastReleaseDeletesOnce) {
  std::atomic<int> destroyed{0};
  {
    RefPtr<FooBar> a = platform::make_ref<FooBar>(&destroyed);
    RefPtr<IFoo> b = a;  // converting copy adds a reference
    RefPtr<IFoo> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->foo(), 1);
    a.reset();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(c->AddRef(), 2u);
    EXPECT_EQ(c->Release(), 1u);
  }
  EXPECT_EQ(destroyed.load(), 1);
}

// A holder of a plain pointer may take a reference only while the count has
// not reached zero; inside the destructor the answer is no.
TEST(RefCounted, TryAddRefRefusesOnceTheCountReachedZero) {
  class Probe final : public platform::RefCounted<IFoo> {
   public:
    explicit Probe(bool* refused_in_destructor) : refused_(refused_in_destructor) {}
    ~Probe() override { *refused_ = !try_add_ref(); }
    int foo() override { return 4; }

   private:
    bool* refused_;
  };
  bool refused = false;
  auto p = platform::make_ref<Probe>(&refused);
  ASSERT_TRUE(p->try_add_ref());
  EXPECT_EQ(p->Release(), 1u);  // the reference try_add_ref added
  p.reset();
  EXPECT_TRUE(refused);
}

TEST(RefCounted, DetachAndAdoptKeepTheCount) {
  std::atomic<int> destroyed{0};
  RefPtr<FooBar> a = platform::make_ref<FooBar>(&destroyed);
  FooBar* raw = a.detach();
  EXPECT_FALSE(a);
  EXPECT_EQ(destroyed.load(), 0);
  RefPtr<FooBar> back = RefPtr<FooBar>::adopt(raw);
  back = nullptr;
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(RefCounted, QueryByGuid) {
  std::atomic<int> destroyed{0};
  RefPtr<IFoo> foo = platform::make_ref<FooBar>(&destroyed);
  RefPtr<IBar> bar = platform::query<IBar>(foo);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->bar(), 2);
  EXPECT_FALSE(platform::query<INever>(foo));
  // One identity for IUnknown, whichever interface is asked.
  RefPtr<IUnknown> u1 = platform::query<IUnknown>(foo);
  RefPtr<IUnknown> u2 = platform::query<IUnknown>(bar);
  ASSERT_TRUE(u1);
  EXPECT_EQ(u1, u2);
  EXPECT_EQ(platform::query<IFoo>(u2), foo);
  // A failed query stores null and adds nothing.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_FALSE(foo->QueryInterface(INever::kIID, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(foo->QueryInterface(IBar::kIID, nullptr));
  EXPECT_FALSE(platform::query<IBar>(static_cast<IUnknown*>(nullptr)));
  foo = nullptr;
  bar = nullptr;
  u1 = nullptr;
  EXPECT_EQ(destroyed.load(), 0);
  u2 = nullptr;
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(RefCounted, CountIsAtomicAcrossThreads) {
  std::atomic<int> destroyed{0};
  RefPtr<IFoo> shared = platform::make_ref<FooBar>(&destroyed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 20000; ++i) {
        RefPtr<IFoo> copy = shared;
        RefPtr<IBar> other = platform::query<IBar>(copy);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(shared->AddRef(), 2u);
  shared->Release();
  shared = nullptr;
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(NotCounted, OwnerDecidesTheLifetime) {
  Sink sink;
  {
    RefPtr<IFoo> held(&sink);
    RefPtr<IFoo> again = platform::query<IFoo>(held);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.get(), &sink);
    EXPECT_EQ(again->foo(), 3);
    EXPECT_FALSE(platform::query<IBar>(held));
  }
  // Every reference is gone and the object is still whole.
  EXPECT_EQ(sink.foo(), 3);
  EXPECT_EQ(sink.Release(), 1u);
  EXPECT_EQ(sink.foo(), 3);
}
