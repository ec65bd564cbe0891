// A preload for scripts/measure-room.sh: counts how often the program's main
// thread presents its windows, since Qt does not report it. Loaded with
// LD_PRELOAD into `chamberly` only; it takes itself out of the environment
// at once, so that the browser processes the program starts never load it.
//
// Counted on the main thread: GL compositions of a top-level window (a
// window that holds browser views draws the whole window again with GL on
// each flush), GL compositions of a native child window (only its own
// area), GL buffer swaps of any window, and X image puts (a raster window's
// flush, one per rectangle). The totals stand in the file
// "$COMPOSITION_COUNT_FILE.<pid>" as "top child swaps puts", rewritten at
// the first count and then at most every 50 ms, so that counting costs next
// to nothing. Without the variable, or in another program, it counts
// nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> g_fd{-1};
std::atomic<unsigned long long> g_top{0};
std::atomic<unsigned long long> g_child{0};
std::atomic<unsigned long long> g_swaps{0};
std::atomic<unsigned long long> g_puts{0};

bool OnMainThread() { return syscall(SYS_gettid) == getpid(); }

void Write() {
  const int fd = g_fd.load();
  if (fd < 0) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%20llu %20llu %20llu %20llu\n", g_top.load(), g_child.load(),
                              g_swaps.load(), g_puts.load());
  if (n > 0) (void)!pwrite(fd, line, static_cast<size_t>(n), 0);
}

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Count(std::atomic<unsigned long long>& counter) {
  if (g_fd.load() < 0 || !OnMainThread()) return;
  ++counter;
  static long long last = -1;
  const long long now = NowMs();
  if (last >= 0 && now - last < 50) return;
  last = now;
  Write();
}

__attribute__((constructor)) void Start() {
  // A launcher in front of the program (setpriv, say) loads this too: the
  // preload is left in its environment for the program it starts, and taken
  // out only in the program, so that the program's own children go without.
  const char* prefix = std::getenv("COMPOSITION_COUNT_FILE");
  if (prefix == nullptr || *prefix == '\0') return;
  char exe[4096];
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) return;
  exe[len] = '\0';
  const char* base = std::strrchr(exe, '/');
  if (std::strcmp(base != nullptr ? base + 1 : exe, "chamberly") != 0) return;
  unsetenv("LD_PRELOAD");
  const std::string path = std::string(prefix) + "." + std::to_string(getpid());
  g_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Write();
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The real functions' signatures, with opaque pointers for their types.
extern "C" {

void glXSwapBuffers(void* display, unsigned long drawable) {
  using Fn = void (*)(void*, unsigned long);
  static const Fn next = Next<Fn>("glXSwapBuffers");
  Count(g_swaps);
  if (next != nullptr) next(display, drawable);
}

// QPlatformBackingStore::rhiFlush(QWindow*, double, const QRegion&, const QPoint&,
// QPlatformTextureList*, bool): the platform plugin calls it across libraries.
void _ZN21QPlatformBackingStore8rhiFlushEP7QWindowdRK7QRegionRK6QPointP20QPlatformTextureListb(
    void* self, void* window, double dpr, const void* region, const void* offset, void* textures, bool translucent) {
  using Fn = void (*)(void*, void*, double, const void*, const void*, void*, bool);
  using IsTopLevel = bool (*)(const void*);
  static const Fn next = Next<Fn>("_ZN21QPlatformBackingStore8rhiFlushEP7QWindowdRK7QRegionRK6QPointP20QPlatformTextureListb");
  static const IsTopLevel is_top_level = Next<IsTopLevel>("_ZNK7QWindow10isTopLevelEv");
  Count(is_top_level != nullptr && window != nullptr && !is_top_level(window) ? g_child : g_top);
  next(self, window, dpr, region, offset, textures, translucent);
}

unsigned eglSwapBuffers(void* display, void* surface) {
  using Fn = unsigned (*)(void*, void*);
  static const Fn next = Next<Fn>("eglSwapBuffers");
  Count(g_swaps);
  return next != nullptr ? next(display, surface) : 0;
}

struct Cookie {
  unsigned sequence;
};

Cookie xcb_shm_put_image(void* c, unsigned drawable, unsigned gc, uint16_t total_width, uint16_t total_height,
                         uint16_t src_x, uint16_t src_y, uint16_t src_width, uint16_t src_height, int16_t dst_x,
                         int16_t dst_y, uint8_t depth, uint8_t format, uint8_t send_event, unsigned shmseg,
                         uint32_t offset) {
  using Fn = Cookie (*)(void*, unsigned, unsigned, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                        int16_t, int16_t, uint8_t, uint8_t, uint8_t, unsigned, uint32_t);
  static const Fn next = Next<Fn>("xcb_shm_put_image");
  Count(g_puts);
  return next(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth,
              format, send_event, shmseg, offset);
}

Cookie xcb_put_image(void* c, uint8_t format, unsigned drawable, unsigned gc, uint16_t width, uint16_t height,
                     int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                     const uint8_t* data) {
  using Fn = Cookie (*)(void*, uint8_t, unsigned, unsigned, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                        uint32_t, const uint8_t*);
  static const Fn next = Next<Fn>("xcb_put_image");
  Count(g_puts);
  return next(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}

}  // extern "C"
