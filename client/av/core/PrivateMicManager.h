#pragma once

// The receive views of private and one-to-one mics, by the sender's user id,
// each in a slot of a grid four views wide starting at (247, 290). A freed
// view leaves its slot free: the next one takes the lowest free slot, so
// views never overlap after a removal.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <map>
#include <memory>

namespace av {

// What the manager needs of a view.
class IPrivateMicView {
 public:
  virtual ~IPrivateMicView() = default;
  virtual void StopRecvAV() = 0;
  virtual void HideView() = 0;
  virtual void SetWaveOutVolume(int32_t AVolume) = 0;
  // Gives the view up; a widget may be inside its own click, so it frees
  // itself later.
  virtual void Dispose() = 0;
};

class PrivateMicManager {
 public:
  static constexpr int kOriginLeft = 247;
  static constexpr int kOriginTop = 290;
  static constexpr int kPerRow = 4;
  static constexpr int kViewWidth = 194;
  static constexpr int kViewHeight = 188;

  PrivateMicManager() = default;
  ~PrivateMicManager() { ClearPrivateMic(); }
  PrivateMicManager(const PrivateMicManager&) = delete;
  PrivateMicManager& operator=(const PrivateMicManager&) = delete;

  // An existing view of the user is stopped and disposed first. Returns the
  // new view's grid slot.
  int AddPrivateMic(uint32_t AUserID, IPrivateMicView* APrivateMic);
  void DeletePrivateMic(uint32_t AUserID);
  void ClearPrivateMic();
  bool GetExists(uint32_t AUserID) const { return views_.count(AUserID) != 0; }
  IPrivateMicView* GetPrivateMicForm(uint32_t AUserID) const;
  int SlotOf(uint32_t AUserID) const;
  size_t Count() const { return views_.size(); }
  static int GetFormLeft(int AIndex) { return (AIndex % kPerRow) * kViewWidth + kOriginLeft; }
  static int GetFormTop(int AIndex) { return (AIndex / kPerRow) * kViewHeight + kOriginTop; }
  void SetWaveOutVolume(int32_t AVolume);

 private:
  struct Entry {
    IPrivateMicView* view;
    int slot;
  };
  static void Free(IPrivateMicView* v);
  int LowestFreeSlot() const;
  std::map<uint32_t, Entry> views_;
};

}  // namespace av
