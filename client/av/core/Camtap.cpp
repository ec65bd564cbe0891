/*
 * Binds the capture library's exports into a table of function pointers and runs one capture
 * handle through it. A TCamtap takes its table from the caller or from the process-wide loader,
 * then creates a handle with itself as the user pointer. Calls go down through the table with that
 * handle; events come back through static functions that turn the user pointer into the object
 * again and run the stored std::function. The bound table is shared between objects under a mutex,
 * and an object that went through the loader gives its reference back on destruction.
 */
#include "client/av/core/Camtap.h"

#include <mutex>

#include "client/av/core/SharedLibrary.h"
#include "platform/Library.h"

namespace av {

namespace {

// A function-local static, built on first use, so every acquire, release and count in the process
// reaches the same object.
SharedLibrary& camtap_library() {
  static SharedLibrary library(kCamtapFile);
  return library;
}

// The table bound from the loaded copy; made again only when the library
// was let go and loaded anew.
std::mutex g_bind_mutex;
// Weak, so that this cache alone does not hold the library. g_exports may therefore outlive the
// code it points into, and is handed out only after the comparison in bind_exports.
std::weak_ptr<platform::Library> g_bound_from;
std::shared_ptr<const CamtapExports> g_exports;

std::shared_ptr<const CamtapExports> bind_exports(const std::shared_ptr<platform::Library>& lib) {
  std::lock_guard lock(g_bind_mutex);
  // `lib` is never null here, while lock() gives null once the earlier library object is gone, so
  // a stale table fails the comparison and is bound again.
  if (g_exports && g_bound_from.lock() == lib) return g_exports;
  auto t = std::make_shared<CamtapExports>();
// One name serves as both field and symbol: BIND(Start) looks up "Start" with the type
// int32_t(void*) taken from the field. Renaming a field in CamtapExports therefore changes the
// symbol looked up.
#define BIND(name) t->name = lib->function<std::remove_pointer_t<decltype(t->name)>>(#name)
  BIND(CreateWavegate);
  BIND(DestroyWavegate);
  BIND(GetCapDevCount);
  BIND(GetCapDevName);
  BIND(SetVideoCapDevProperty);
  BIND(SetAudioCapDevProperty);
  BIND(SetRTMPURL);
  BIND(Start);
  BIND(Stop);
  BIND(StartAudio);
  BIND(StopAudio);
  BIND(StartVideo);
  BIND(StopVideo);
#undef BIND
  g_bound_from = lib;
  g_exports = t;
  return t;
}

}  // namespace

std::shared_ptr<const CamtapExports> TCamtapBase::AcquireCamtap() {
  std::shared_ptr<platform::Library> lib = camtap_library().Acquire();
  if (!lib) return nullptr;
  // The table keeps the library loaded for as long as it is held.
  std::shared_ptr<const CamtapExports> table = bind_exports(lib);
  // The deleter frees nothing; it exists for its captures. They hold `lib` and `table` until the
  // last copy of the returned pointer goes, which the table from bind_exports would not do for the
  // library.
  return std::shared_ptr<const CamtapExports>(table.get(), [lib, table](const CamtapExports*) {});
}

void TCamtapBase::ReleaseCamtap() { camtap_library().Release(); }
int32_t TCamtapBase::count() { return camtap_library().count(); }
bool TCamtapBase::Init() { return camtap_library().loaded(); }

TCamtap::TCamtap(TOnVideoData CallBackVideo, TOnAudioData CallBackAudio, TOnVideoDataRGB CallVideoDataRGB,
                 std::shared_ptr<const CamtapExports> exports)
    : on_video_(std::move(CallBackVideo)), on_audio_(std::move(CallBackAudio)), on_rgb_(std::move(CallVideoDataRGB)) {
  if (exports) {
    exports_ = std::move(exports);
  } else {
    exports_ = TCamtapBase::AcquireCamtap();
    // Notes that a reference must be given back. It stays false after a failed load and for a
    // table passed in, since neither counted anything.
    from_library_ = exports_ != nullptr;
  }
  // A null handle_ is the one sign that nothing was made. The other methods test it before they
  // touch exports_, which may be null too.
  if (exports_ && exports_->CreateWavegate != nullptr)
    handle_ = exports_->CreateWavegate(&TCamtap::on_video, &TCamtap::on_audio, &TCamtap::on_rgb, this);
}

TCamtap::~TCamtap() {
  // Comes first because it joins the library's threads: an event after this point could reach
  // callbacks that are being destroyed. The handle is then freed through the table, so exports_
  // has to last until after that.
  Stop();
  if (handle_ != nullptr && exports_->DestroyWavegate != nullptr) {
    // An exception leaving a destructor would end the process, and the release below would not
    // run.
    try {
      exports_->DestroyWavegate(handle_);
    } catch (...) {
      // The handle is gone either way.
    }
  }
  handle_ = nullptr;
  exports_.reset();
  if (from_library_) TCamtapBase::ReleaseCamtap();
}

bool TCamtap::GetCapDevCount(int32_t& nDevCount, int32_t nType) {
  // Cleared first, so a call that never reaches the library leaves a count of 0, not the caller's
  // old value.
  nDevCount = 0;
  if (handle_ == nullptr || exports_->GetCapDevCount == nullptr) return false;
  return exports_->GetCapDevCount(handle_, &nDevCount, nType) != 0;
}

bool TCamtap::GetCapDevName(int32_t nIndex, std::u16string& strDevName, int32_t nType) {
  strDevName.clear();
  if (handle_ == nullptr || exports_->GetCapDevName == nullptr) return false;
  // Zero-filled, so the name reads as empty if the library writes nothing.
  char16_t name[130] = {};
  const bool ok = exports_->GetCapDevName(handle_, nIndex, name, nType) != 0;
  // Ends the text inside the array, so the assignment below copies at most 129 units. The name is
  // stored even when the result is false.
  name[129] = 0;  // whatever the library wrote
  strDevName = name;
  return ok;
}

bool TCamtap::SetVideoCapDevProperty(int32_t nImageWidth, int32_t nImageHeight, const std::u16string& strDeviceID,
                                     int32_t nFrameRate) {
  if (handle_ == nullptr || exports_->SetVideoCapDevProperty == nullptr) return false;
  // The order changes here: the export takes the frame rate before the device, this method after
  // it.
  return exports_->SetVideoCapDevProperty(handle_, nImageWidth, nImageHeight, nFrameRate,
                                          strDeviceID.empty() ? nullptr : strDeviceID.c_str()) != 0;
}

bool TCamtap::SetAudioCapDevProperty(int32_t nChannels, int32_t nSamplesPerSec, const std::u16string& strDeviceID,
                                     int32_t wBitsPerSample) {
  if (handle_ == nullptr || exports_->SetAudioCapDevProperty == nullptr) return false;
  // As with video, the bits per sample move ahead of the device in the export's order.
  return exports_->SetAudioCapDevProperty(handle_, nChannels, nSamplesPerSec, wBitsPerSample,
                                          strDeviceID.empty() ? nullptr : strDeviceID.c_str()) != 0;
}

bool TCamtap::SetRTMPURL(const std::string& strUrlName) {
  if (handle_ == nullptr || exports_->SetRTMPURL == nullptr) return false;
  return exports_->SetRTMPURL(handle_, strUrlName.empty() ? nullptr : strUrlName.c_str()) != 0;
}

bool TCamtap::Start() {
  // The chain stops at the first missing piece, so run_ is true only after the library itself
  // answered non-zero. A later failed Start also clears it.
  run_ = handle_ != nullptr && exports_->Start != nullptr && exports_->Start(handle_) != 0;
  return run_;
}

void TCamtap::Stop() {
  if (handle_ != nullptr && exports_->Stop != nullptr) exports_->Stop(handle_);
  run_ = false;
}

// The method and the table field share the name. These four leave run_ alone, so Running() follows
// Start and Stop only.
#define CAMTAP_CALL(name) \
  void TCamtap::name() {  \
    if (handle_ != nullptr && exports_->name != nullptr) exports_->name(handle_); \
  }
CAMTAP_CALL(StartAudio)
CAMTAP_CALL(StopAudio)
CAMTAP_CALL(StartVideo)
CAMTAP_CALL(StopVideo)
#undef CAMTAP_CALL

void TCamtap::on_video(const uint8_t* data, uint32_t size, int64_t ts, uint8_t key, void* user) {
  // `user` is the `this` given to CreateWavegate. Calling an empty std::function would throw into
  // the library's thread, hence the test below.
  auto* self = static_cast<TCamtap*>(user);
  if (self != nullptr && self->on_video_) self->on_video_(data, size, ts, key != 0);
}

void TCamtap::on_audio(const uint8_t* data, uint32_t size, int64_t ts, const int32_t* levels, void* user) {
  auto* self = static_cast<TCamtap*>(user);
  if (self != nullptr && self->on_audio_) self->on_audio_(data, size, ts, levels);
}

void TCamtap::on_rgb(const uint8_t* data, uint32_t size, void* user) {
  auto* self = static_cast<TCamtap*>(user);
  if (self != nullptr && self->on_rgb_) self->on_rgb_(data, size);
}

}  // namespace av
