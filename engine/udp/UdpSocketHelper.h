#pragma once

// Loads the outside UDP message library and keeps the socket it creates.
//
// The engine keeps the address of GetInterface()'s slot and load()s it at
// every use; any thread may do so. What load() hands out keeps the socket
// and the library's code alive for as long as it is held, so a reader racing
// CloseInstance never calls into an unloaded library: the file is unloaded
// when the last reference goes.
//
// CreateInstance closes what was open, loads the library, calls its export
// and keeps the socket; false when the file, the export or the socket is
// missing (nothing is logged). CloseInstance empties the slot, then lets the
// library go; always true.

#include <string_view>

#include "engine/include/UdpSocketInf.h"
#include "platform/InterfaceLoader.h"

namespace engine {

class UdpSocketHelper : public platform::InterfaceLoader<IUdpSocket> {
 public:
  // Loaded by file name from the program folder only.
  static constexpr std::string_view kLibraryFile = "libPacketferry.so";
  static constexpr const char* kExport = "CreateUdpMsgSocket";

  UdpSocketHelper();  // nothing loaded
};

}  // namespace engine
