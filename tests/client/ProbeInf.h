#pragma once

// The interface of the loader probe library: slot 3 stands where the
// engine's SetSinkNil stands, slot 4 lets the test watch the object.

#include "platform/Interface.h"

namespace probe {

using platform::literals::operator""_guid;

class IProbe : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{5A7E10C2-3B4D-4E8F-9A01-2C3D4E5F6A7B}"_guid;
  virtual void SetSinkNil() = 0;                                 // 3
  virtual void SetObserver(void (*observer)(const char*)) = 0;   // 4

 protected:
  ~IProbe() = default;
};

}  // namespace probe
