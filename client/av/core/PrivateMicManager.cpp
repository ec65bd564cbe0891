#include "client/av/core/PrivateMicManager.h"

#include <set>

namespace av {

void PrivateMicManager::Free(IPrivateMicView* v) {
  v->StopRecvAV();
  v->HideView();
  v->Dispose();
}

int PrivateMicManager::LowestFreeSlot() const {
  std::set<int> used;
  for (const auto& [id, e] : views_) used.insert(e.slot);
  int slot = 0;
  while (used.count(slot)) ++slot;
  return slot;
}

int PrivateMicManager::AddPrivateMic(uint32_t AUserID, IPrivateMicView* APrivateMic) {
  int slot = -1;
  if (auto it = views_.find(AUserID); it != views_.end()) {
    // The replacement takes the old view's place in the grid.
    slot = it->second.slot;
    IPrivateMicView* old = it->second.view;
    views_.erase(it);
    if (old != APrivateMic) Free(old);
  }
  if (slot < 0) slot = LowestFreeSlot();
  views_[AUserID] = {APrivateMic, slot};
  return slot;
}

void PrivateMicManager::DeletePrivateMic(uint32_t AUserID) {
  auto it = views_.find(AUserID);
  if (it == views_.end()) return;
  IPrivateMicView* v = it->second.view;
  views_.erase(it);
  Free(v);
}

void PrivateMicManager::ClearPrivateMic() {
  auto views = std::move(views_);
  views_.clear();
  for (auto& [id, e] : views) Free(e.view);
}

IPrivateMicView* PrivateMicManager::GetPrivateMicForm(uint32_t AUserID) const {
  auto it = views_.find(AUserID);
  return it == views_.end() ? nullptr : it->second.view;
}

int PrivateMicManager::SlotOf(uint32_t AUserID) const {
  auto it = views_.find(AUserID);
  return it == views_.end() ? -1 : it->second.slot;
}

void PrivateMicManager::SetWaveOutVolume(int32_t AVolume) {
  for (auto& [id, e] : views_) e.view->SetWaveOutVolume(AVolume);
}

}  // namespace av
