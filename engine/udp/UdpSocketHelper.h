#pragma once

// Loads the outside UDP message library and keeps the socket it creates.
//
// The engine keeps the address of GetInterface()'s slot and load()s it at
// every use; any thread may do so. What load() hands out keeps the socket
// and the library's code alive for as long as it is held, so a reader racing
// CloseInstance never calls into an unloaded library: the file is unloaded
// when the last reference goes.

#include <memory>
#include <string_view>

#include "engine/include/UdpSocketInf.h"
#include "platform/Library.h"
#include "platform/Slot.h"

namespace engine {

class UdpSocketHelper {
 public:
  // Loaded by file name from the program folder only.
  static constexpr std::string_view kLibraryFile = "libPacketferry.so";
  static constexpr const char* kExport = "CreateUdpMsgSocket";

  UdpSocketHelper() = default;  // nothing loaded
  ~UdpSocketHelper();           // CloseInstance
  UdpSocketHelper(const UdpSocketHelper&) = delete;
  UdpSocketHelper& operator=(const UdpSocketHelper&) = delete;

  // Closes what was open, loads the library, calls its export and keeps the
  // socket. False when the file, the export or the socket is missing (a
  // library without the export stays loaded until CloseInstance).
  bool CreateInstance();
  // Empties the slot, then lets the library go. Always true.
  bool CloseInstance();
  // The slot holding the socket; empty when none was created. Lives as long
  // as the helper.
  platform::Slot<IUdpSocket>& GetInterface() { return FIUdpSocket; }

 private:
  std::shared_ptr<platform::Library> FHandle;
  platform::Slot<IUdpSocket> FIUdpSocket;
};

}  // namespace engine
