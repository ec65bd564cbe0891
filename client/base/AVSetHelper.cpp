#include "client/base/AVSetHelper.h"

#include <utility>

namespace client {

namespace {

class LoadedAVSet final : public platform::KeepsLibrary<IAVSet> {
 public:
  using KeepsLibrary::KeepsLibrary;

  int32_t Unused3() override { return inner().Unused3(); }
  int32_t SelectMicSource() override { return inner().SelectMicSource(); }
  int32_t SelectMixSource() override { return inner().SelectMixSource(); }
  int32_t Unused6() override { return inner().Unused6(); }
  int32_t Unused7() override { return inner().Unused7(); }
  int32_t Unused8() override { return inner().Unused8(); }
  int32_t Unused9() override { return inner().Unused9(); }
  int32_t Unused10() override { return inner().Unused10(); }
  int32_t SetVolume(int32_t line, int32_t value) override { return inner().SetVolume(line, value); }
  int32_t GetVolume(int32_t line) override { return inner().GetVolume(line); }
  int32_t Unused13() override { return inner().Unused13(); }
  int32_t Unused14() override { return inner().Unused14(); }
  int32_t GetEndpointVolume(int32_t line) override { return inner().GetEndpointVolume(line); }
  int32_t SetEndpointVolume(int32_t line, int32_t value) override { return inner().SetEndpointVolume(line, value); }
};

TAVSetHelper::Options avset_options(std::filesystem::path folder) {
  TAVSetHelper::Options o;
  o.file = kTunedeckFile;
  o.export_name = kCreateAVSetExport;
  o.on_close = TAVSetHelper::OnClose::Unload;
  o.wrap = &platform::keep_library_with<LoadedAVSet>;
  o.folder = std::move(folder);
  return o;  // no log: a missing volume library only leaves the controls without effect
}

}  // namespace

TAVSetHelper::TAVSetHelper(std::filesystem::path folder) : InterfaceLoader(avset_options(std::move(folder))) {}

}  // namespace client
