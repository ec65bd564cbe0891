#include "client/shell/CameraDevices.h"

#include "client/av/core/Camtap.h"

namespace client {

std::vector<std::u16string> VideoInputNames() {
  ::av::TCamtap camtap(nullptr, nullptr, nullptr);
  int32_t count = 0;
  std::vector<std::u16string> names;
  if (!camtap.GetCapDevCount(count, ::av::kCamtapVideo)) return names;
  for (int32_t i = 0; i < count && i < 64; ++i) {
    std::u16string name;
    camtap.GetCapDevName(i, name, ::av::kCamtapVideo);
    names.push_back(std::move(name));
  }
  return names;
}

std::shared_ptr<void> OpenCameraPreview(int32_t index, std::function<void(const uint8_t*, uint32_t)> picture) {
  auto camtap = std::make_shared<::av::TCamtap>(nullptr, nullptr, [picture](const uint8_t* d, uint32_t n) {
    picture(d, n);
  });
  std::u16string name;
  if (!camtap->GetCapDevName(index, name, ::av::kCamtapVideo) || name.empty()) return nullptr;
  if (!camtap->SetVideoCapDevProperty(320, 240, name, 10) || !camtap->Start()) return nullptr;
  return camtap;
}

}  // namespace client
