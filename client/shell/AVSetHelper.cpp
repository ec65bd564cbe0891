#include "client/shell/AVSetHelper.h"

#include <utility>

namespace client {

namespace {

// The library's interface together with the library: releasing the
// interface runs the library's code, so whoever still holds a reference
// keeps the file loaded until then.
class LoadedAVSet final : public platform::RefCounted<IAVSet> {
 public:
  LoadedAVSet(std::shared_ptr<platform::Library> library, platform::RefPtr<IAVSet> avset)
      : library_(std::move(library)), avset_(std::move(avset)) {}

  int32_t Unused3() override { return avset_->Unused3(); }
  int32_t SelectMicSource() override { return avset_->SelectMicSource(); }
  int32_t SelectMixSource() override { return avset_->SelectMixSource(); }
  int32_t Unused6() override { return avset_->Unused6(); }
  int32_t Unused7() override { return avset_->Unused7(); }
  int32_t Unused8() override { return avset_->Unused8(); }
  int32_t Unused9() override { return avset_->Unused9(); }
  int32_t Unused10() override { return avset_->Unused10(); }
  int32_t SetVolume(int32_t line, int32_t value) override { return avset_->SetVolume(line, value); }
  int32_t GetVolume(int32_t line) override { return avset_->GetVolume(line); }
  int32_t Unused13() override { return avset_->Unused13(); }
  int32_t Unused14() override { return avset_->Unused14(); }
  int32_t GetEndpointVolume(int32_t line) override { return avset_->GetEndpointVolume(line); }
  int32_t SetEndpointVolume(int32_t line, int32_t value) override { return avset_->SetEndpointVolume(line, value); }

 private:
  // Declared first, destroyed last: the interface goes before its code.
  std::shared_ptr<platform::Library> library_;
  platform::RefPtr<IAVSet> avset_;
};

}  // namespace

TAVSetHelper::TAVSetHelper(std::filesystem::path folder) : folder_(std::move(folder)) {}

TAVSetHelper::~TAVSetHelper() {
  CloseInstance();
}

bool TAVSetHelper::CreateInstance() {
  CloseInstance();
  library_ = folder_.empty() ? platform::Library::open(kTunedeckFile) : platform::Library::open(folder_, kTunedeckFile);
  if (!library_) return false;
  auto* create = library_->function<CreateAVSetFn>(kCreateAVSetExport);
  IAVSet* avset = nullptr;
  if (create != nullptr) create(&avset);
  if (avset == nullptr) {
    library_.reset();
    return false;
  }
  avset_.store(platform::make_ref<LoadedAVSet>(library_, platform::RefPtr<IAVSet>::adopt(avset)));
  return true;
}

bool TAVSetHelper::CloseInstance() {
  avset_.reset();
  library_.reset();
  return true;
}

}  // namespace client
