#pragma once

// The interface base every deliverable builds on: a GUID per interface, a
// reference-counted base with QueryInterface/AddRef/Release, an intrusive
// pointer, and two implementation helpers (counted and not counted).
//
// Interfaces are found by GUID, never by dynamic_cast: with hidden visibility
// each library has its own type information, so a cast across a library
// boundary would fail where a GUID lookup does not.

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  constexpr bool operator==(const Guid&) const = default;

  // Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the braces may be left
  // out; hex digits in either case). Anything else gives nothing.
  static constexpr std::optional<Guid> parse(std::string_view text) {
    if (text.size() == 38) {
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    for (size_t dash : {8u, 13u, 18u, 23u}) {
      if (text[dash] != '-') return std::nullopt;
    }
    // Offsets of the 16 bytes' first hex digit, in reading order.
    constexpr size_t kAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    uint8_t bytes[16] = {};
    for (size_t i = 0; i < 16; ++i) {
      const int hi = hex_value(text[kAt[i]]);
      const int lo = hex_value(text[kAt[i] + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    Guid g;
    g.data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (size_t i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
  }

 private:
  static constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits, for logs.
inline std::string to_string(const Guid& g) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "{";
  auto put = [&](uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (i * 4)) & 0xF];
  };
  put(g.data1, 8);
  out += '-';
  put(g.data2, 4);
  out += '-';
  put(g.data3, 4);
  out += '-';
  put(g.data4[0], 2);
  put(g.data4[1], 2);
  out += '-';
  for (size_t i = 2; i < 8; ++i) put(g.data4[i], 2);
  out += '}';
  return out;
}

inline namespace literals {
// "{E7F5EB1E-716C-4691-B6B7-0FBD47F34786}"_guid; a malformed text does not compile.
consteval Guid operator""_guid(const char* text, size_t size) {
  const std::optional<Guid> g = Guid::parse(std::string_view(text, size));
  if (!g) throw "malformed GUID literal";
  return *g;
}
}  // namespace literals

// The reference-counted base of every interface. The destructor is not
// virtual and not public: an interface is never deleted through, only
// released; each implementation decides how it ends (see RefCounted and
// NotCounted below).
class IUnknown {
 public:
  static constexpr Guid kIID = "{3B0C5E1A-8E2D-4F6B-9A47-52C1D07E6F18}"_guid;

  // Slot 0. When the object implements the interface `iid`, stores a pointer
  // to it in *object with one reference added for the caller and answers
  // true; otherwise stores null and answers false.
  virtual bool QueryInterface(const Guid& iid, void** object) = 0;
  // Slot 1. Adds a reference; answers the new count (for logs only).
  virtual uint32_t AddRef() = 0;
  // Slot 2. Drops a reference; answers the new count (for logs only).
  virtual uint32_t Release() = 0;

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = default;
  IUnknown& operator=(const IUnknown&) = default;
  ~IUnknown() = default;
};

// An interface: derives from IUnknown and names its GUID as kIID.
template <class I>
concept Interface = std::is_base_of_v<IUnknown, I> && requires {
  { I::kIID } -> std::convertible_to<Guid>;
};

// An intrusive counted pointer to an interface (or to any class with
// AddRef/Release). Copying adds a reference, destruction releases one.
template <class T>
class RefPtr {
 public:
  RefPtr() noexcept = default;
  RefPtr(std::nullptr_t) noexcept {}  // NOLINT: null converts implicitly
  // Shares `p`: adds a reference.
  explicit RefPtr(T* p) noexcept : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  // Takes over a reference the caller already owns.
  static RefPtr adopt(T* p) noexcept {
    RefPtr r;
    r.p_ = p;
    return r;
  }

  RefPtr(const RefPtr& other) noexcept : RefPtr(other.p_) {}
  RefPtr(RefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> RefPtr(const RefPtr<U>& other)
  noexcept : RefPtr(static_cast<T*>(other.get())) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& other)
  noexcept : p_(other.detach()) {}

  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~RefPtr() {
    if (p_ != nullptr) p_->Release();
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept { RefPtr().swap(*this); }
  void swap(RefPtr& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const RefPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Creates a counted object; the first reference belongs to the result.
template <class T, class... Args>
RefPtr<T> make_ref(Args&&... args) {
  return RefPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// Asks `object` for the interface I by its GUID. Null when the object is
// null or does not implement I.
template <Interface I>
RefPtr<I> query(IUnknown* object) {
  void* found = nullptr;
  if (object == nullptr || !object->QueryInterface(I::kIID, &found) || found == nullptr) return nullptr;
  return RefPtr<I>::adopt(static_cast<I*>(found));
}
template <Interface I, class U>
RefPtr<I> query(const RefPtr<U>& object) {
  return query<I>(static_cast<IUnknown*>(object.get()));
}

namespace detail {
// The GUID table of an implementation: IUnknown, then each listed interface.
template <class Self, class First, class... Rest>
bool query_table(Self* self, const Guid& iid, void** object) {
  if (object == nullptr) return false;
  void* found = nullptr;
  if (iid == IUnknown::kIID) {
    found = static_cast<IUnknown*>(static_cast<First*>(self));
  } else if (iid == First::kIID) {
    found = static_cast<First*>(self);
  } else {
    (void)((iid == Rest::kIID ? (found = static_cast<Rest*>(self), true) : false) || ...);
  }
  *object = found;
  if (found == nullptr) return false;
  self->AddRef();
  return true;
}
}  // namespace detail

// Base of a counted implementation of the interfaces listed. The count is
// atomic (any thread may add or release); the last Release deletes the
// object. Objects start with one reference: create them with make_ref().
template <Interface First, Interface... Rest>
class RefCounted : public First, public Rest... {
 public:
  bool QueryInterface(const Guid& iid, void** object) override {
    return detail::query_table<RefCounted, First, Rest...>(this, iid, object);
  }
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  // Adds a reference unless the count already reached zero (the object is
  // being destroyed). For a holder of a plain pointer that the destructor
  // withdraws under the holder's lock: under that lock the count is still
  // readable, and a false answer means "gone".
  bool try_add_ref() {
    uint32_t n = refs_.load(std::memory_order_relaxed);
    while (n != 0) {
      if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return true;
    }
    return false;
  }

 protected:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Base of an implementation whose life its owner decides (a window that
// implements its sinks): AddRef and Release count nothing and never delete.
// The owner keeps the object alive for as long as anyone may call it.
template <Interface First, Interface... Rest>
class NotCounted : public First, public Rest... {
 public:
  bool QueryInterface(const Guid& iid, void** object) override {
    return detail::query_table<NotCounted, First, Rest...>(this, iid, object);
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

 protected:
  NotCounted() = default;
  NotCounted(const NotCounted&) = default;
  NotCounted& operator=(const NotCounted&) = default;
  ~NotCounted() = default;
};

}  // namespace platform
