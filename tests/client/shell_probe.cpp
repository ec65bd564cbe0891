// Loaded by the loader tests under both export names of the engine library.
#include "tests/client/ProbeInf.h"

namespace {

class Probe final : public platform::RefCounted<probe::IProbe> {
 public:
  // The observer hears of the destruction too, which shows when the last reference is gone.
  ~Probe() {
    if (observer_) observer_("destroyed");
  }
  void SetSinkNil() override {
    if (observer_) observer_("SetSinkNil");
  }
  void SetObserver(void (*observer)(const char*)) override { observer_ = observer; }

 private:
  void (*observer_)(const char*) = nullptr;
};

void create(probe::IProbe** out) {
  // On entry *out must be null or an owned reference: that one is released first, and detach then
  // passes the new object's reference to the caller.
  if (*out) (*out)->Release();
  *out = platform::make_ref<Probe>().detach();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void CreateClientEngine(probe::IProbe** out) { create(out); }
extern "C" __attribute__((visibility("default"))) void CreateDownLoadService(probe::IProbe** out) { create(out); }
