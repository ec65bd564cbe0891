#pragma once

// The engine library's second object: a background file downloader. The
// client program creates it with the export CreateDownLoadService and hands
// it requests; each request runs on a thread of its own, downloads into
// "<target>.part" beside the target and renames that over the target on
// success only. Progress, size, completion and failure reach the request's
// window as messages, wParam always the mission id.

#include <cstdint>

#include "common/Records.h"
#include "platform/Interface.h"
#include "platform/Messages.h"

namespace engine {

using platform::literals::operator""_guid;

// Posted per received piece; lParam the running total (low 32 bits).
inline constexpr uint32_t WM_DownLoadPosition = platform::WM_USER + 5554;  // 6578
// Posted once, before the first WM_DownLoadPosition; lParam the final
// answer's Content-Length (low 32 bits), 0 when the server gave none.
inline constexpr uint32_t WM_DownLoadMax = platform::WM_USER + 5555;  // 6579
// Sent (the mission waits until the window has handled it) once the target
// holds the downloaded file; lParam 0.
inline constexpr uint32_t WM_DownLoadFinish = platform::WM_USER + 5556;  // 6580
// Posted when the mission failed and was not cancelled; lParam 0. No mission
// gets both WM_DownLoadFinish and WM_DownLoadFail.
inline constexpr uint32_t WM_DownLoadFail = platform::WM_USER + 5557;  // 6581

class IDownLoadService : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{1C91B402-2523-43DB-A810-8BE9159E395E}"_guid;

  // Always 0.
  virtual int32_t GetDownLoadMissionCount() = 0;  // 3
  // Starts a mission and answers its id (ids rise from 1 across the
  // process). A request for a URL that a running mission fetches answers
  // that mission's id and starts nothing. FileName is used as given: the
  // caller checks names built from service data.
  virtual int32_t AddDownLoadRequest(common::TDownloadRequest request) = 0;  // 4
  // Cancels the mission and returns once its thread has ended, serving the
  // calling thread's messages meanwhile. A cancelled mission gets no further
  // message and leaves the old target as it was. Unknown ids do nothing.
  virtual void StopDownLoad(int32_t mission_id) = 0;  // 5
};

// The export: stores a new service (one reference) in *service, releasing
// the interface the variable held before. Every call makes a new service.
// The last Release cancels every mission and returns once their threads have
// ended, so the library may be unloaded afterwards. Released from inside the
// handler of a mission's own finish message (6580), whose thread waits for
// that handler, it returns at once instead: the missions end on a thread of
// the service's own, and the library then stays loaded until the process ends.
using CreateDownLoadServiceFn = void(IDownLoadService** service);

}  // namespace engine
