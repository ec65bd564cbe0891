#include "engine/udp/UdpSocketHelper.h"

#include <string>

namespace engine {

namespace {

class LoadedSocket final : public platform::KeepsLibrary<IUdpSocket> {
 public:
  using KeepsLibrary::KeepsLibrary;

  void Reserved3() override { inner().Reserved3(); }
  void Reserved4() override { inner().Reserved4(); }
  void Reserved5() override { inner().Reserved5(); }
  void SetActive(int32_t active) override { inner().SetActive(active); }
  void SetRecvEvent(UdpRecvFn receiver, void* context) override { inner().SetRecvEvent(receiver, context); }
  int32_t SendTo(uint32_t ip, uint16_t port, const void* buffer, int32_t length, int32_t flag) override {
    return inner().SendTo(ip, port, buffer, length, flag);
  }
};

UdpSocketHelper::Options socket_options() {
  UdpSocketHelper::Options o;
  o.file = std::string(UdpSocketHelper::kLibraryFile);
  o.export_name = UdpSocketHelper::kExport;
  o.on_close = UdpSocketHelper::OnClose::Unload;
  o.wrap = &platform::keep_library_with<LoadedSocket>;
  return o;
}

}  // namespace

UdpSocketHelper::UdpSocketHelper() : InterfaceLoader(socket_options()) {}

}  // namespace engine
