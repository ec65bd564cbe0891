#pragma once

// The operations of a mic panel, as the receive and send mic frames drive
// it. The panel widget implements it; tests of the frames use fakes.
// Every call on the user-interface thread.

#include <cstdint>
#include <string>

namespace av {

class IAVPanel {
 public:
  virtual ~IAVPanel() = default;
  // AVIP: the media centre's dotted IPv4 text. IsSend 1: the user's own mic;
  // 0: a receiver.
  virtual void Open(const std::u16string& AVIP, uint16_t AVPort, uint32_t Token, uint8_t IsSend) = 0;
  virtual void Close() = 0;
  virtual void EnableAudio(bool IsEnable) = 0;
  virtual void EnableVideo(bool IsEnable) = 0;
  virtual void SetAudioVolume(int32_t nValue) = 0;
  virtual void SetVideoMode(uint16_t wVideoMode) = 0;
  virtual void SetBackgroudFile(const std::u16string& sNormalBkg, const std::u16string& sCloseBkg,
                                const std::u16string& sMicBmp) = 0;
  virtual void SetRtmpURL(const std::u16string& strRtmp) = 0;
  virtual void SetAudioDrvIndex(int32_t nAudioDrvIndex) = 0;
  virtual void SetVideoDrvIndex(int32_t nVideoDrvIndex) = 0;
  virtual void SetFrameRate(int32_t nFrameRate) = 0;
  virtual void SetVideoRate(int32_t nVideoRate) = 0;
  virtual void SetNetType(uint32_t nNetType) = 0;
  // 1 when the current picture was saved, else 0.
  virtual uint8_t Capture(const std::u16string& strPath) = 0;
  virtual bool SaveAVFileBegin(const std::u16string& strPath) = 0;
  virtual void SaveAVFileEnd() = 0;
  virtual void ScaleVideo() = 0;
};

}  // namespace av
