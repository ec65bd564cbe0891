#pragma once

// Counts every operator new of the program that includes this header (in
// one of its files only): a test reads the count around the code that must
// not allocate.

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {
inline std::atomic<long> g_news{0};
}  // namespace testsupport

void* operator new(std::size_t n) {
  ++testsupport::g_news;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
