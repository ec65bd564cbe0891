// Loaded by the loader tests. It exports one function and a counter that
// tells whether static state survived an unload.
extern "C" __attribute__((visibility("default"))) int probe_answer() { return 42; }

namespace {
int g_calls = 0;
}
extern "C" __attribute__((visibility("default"))) int probe_calls() { return ++g_calls; }
