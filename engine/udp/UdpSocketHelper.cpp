#include "engine/udp/UdpSocketHelper.h"

#include <utility>

namespace engine {

namespace {

// The library's socket together with the library itself: releasing the
// socket runs the library's code, so the file must stay loaded until then.
class LoadedSocket final : public platform::RefCounted<IUdpSocket> {
 public:
  LoadedSocket(std::shared_ptr<platform::Library> library, platform::RefPtr<IUdpSocket> socket)
      : library_(std::move(library)), socket_(std::move(socket)) {}

  void Reserved3() override { socket_->Reserved3(); }
  void Reserved4() override { socket_->Reserved4(); }
  void Reserved5() override { socket_->Reserved5(); }
  void SetActive(int32_t active) override { socket_->SetActive(active); }
  void SetRecvEvent(UdpRecvFn receiver, void* context) override { socket_->SetRecvEvent(receiver, context); }
  int32_t SendTo(uint32_t ip, uint16_t port, const void* buffer, int32_t length, int32_t flag) override {
    return socket_->SendTo(ip, port, buffer, length, flag);
  }

 private:
  // Declared first, destroyed last: the socket goes before the code it runs.
  std::shared_ptr<platform::Library> library_;
  platform::RefPtr<IUdpSocket> socket_;
};

}  // namespace

UdpSocketHelper::~UdpSocketHelper() {
  CloseInstance();
}

bool UdpSocketHelper::CreateInstance() {
  CloseInstance();
  FHandle = platform::Library::open(kLibraryFile);
  if (!FHandle) return false;
  auto* create = FHandle->function<CreateUdpMsgSocketFn>(kExport);
  if (create == nullptr) return false;
  IUdpSocket* made = nullptr;
  create(&made);
  if (made == nullptr) return false;
  FIUdpSocket.store(platform::make_ref<LoadedSocket>(FHandle, platform::RefPtr<IUdpSocket>::adopt(made)));
  return true;
}

bool UdpSocketHelper::CloseInstance() {
  FIUdpSocket.reset();
  FHandle.reset();
  return true;
}

}  // namespace engine
