/*
 * Carries login results, notices and other answers from the engine to the hall window. Every
 * callback returns void, so the window can react but cannot veto or answer. Since calls arrive on
 * engine or connecting threads, an implementation that passes work on to its window thread has to
 * copy each text first: the pointer is no longer valid when a posted message is handled.
 */
#pragma once

// The hall window's callbacks. The engine calls them on its dispatch thread
// (answers to IM packets, time-outs) or inside a room Connect (on the thread
// that connects); texts are valid only during the call.

#include <cstdint>

#include "common/Enums.h"
#include "platform/Interface.h"

namespace engine {

using platform::literals::operator""_guid;

class IClientHallViewSink : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{ECEC7A3E-81DC-415D-A989-48531FADDCB3}"_guid;

  // The three addresses come first and the three ports after them, so ip2 belongs with port2, the
  // fifth argument, not with its neighbour.
  virtual void GetIMProxyAns(uint32_t ip1, uint32_t ip2, uint32_t ip3, uint16_t port1, uint16_t port2,
                             uint16_t port3) = 0;                                                  // 3
  virtual void QQBindSuccess(uint32_t user_id, const char16_t* user_pass) = 0;                     // 4
  virtual void IMLoginSuccess(uint8_t net_type, uint32_t version, const char16_t* update_url,
                              uint8_t max_client) = 0;                                             // 5
  virtual void ReLoginIM() = 0;                                                                    // 6
  virtual void IMLoginFailed(const char16_t* error_info) = 0;                                      // 7
  virtual void RoomLoginSuccess() = 0;                                                             // 8
  virtual void RoomLoginFailed(const char16_t* error_info) = 0;                                    // 9
  virtual void SetIsInRoom(bool is_in_room) = 0;                                                   // 10
  virtual void ShowMyUserPerfile() = 0;                                                            // 11
  virtual void ShowChangeUserperfileTip(bool ok) = 0;                                              // 12
  virtual void CloseRoomByKick(common::TKickType type) = 0;                                        // 13
  virtual void ShowRoomPassForm(bool need_pass) = 0;                                               // 14
  // One flag reports both outcomes here, while the IM and room logins have separate success and
  // failure callbacks. A handler has to treat false as an answer too.
  virtual void ShowSetUserPassResult(bool result) = 0;                                             // 15
  virtual void ShowNetDelay(uint32_t delay) = 0;                                                   // 16
  virtual void ShowIMUserCount(int32_t count) = 0;                                                 // 17
  virtual void ShowSysteMsg(const char16_t* str) = 0;                                              // 18

 protected:
  ~IClientHallViewSink() = default;
};

}  // namespace engine
