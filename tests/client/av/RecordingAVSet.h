#pragma once

// A volume library that records every call, in order, and answers reads
// from a table of its own.

#include <array>
#include <string>
#include <vector>

#include "outside/tunedeck/include/AVSetInterface.h"

namespace client::av::testing {

class RecordingAVSet final : public platform::RefCounted<IAVSet> {
 public:
  std::vector<std::string> calls;
  std::array<int32_t, 5> volume{};    // GetVolume answers by line
  std::array<int32_t, 5> endpoint{};  // GetEndpointVolume answers by line

  int32_t Unused3() override { return 0; }
  int32_t SelectMicSource() override { return note("SelectMicSource()"); }
  int32_t SelectMixSource() override { return note("SelectMixSource()"); }
  int32_t Unused6() override { return 0; }
  int32_t Unused7() override { return 0; }
  int32_t Unused8() override { return 0; }
  int32_t Unused9() override { return 0; }
  int32_t Unused10() override { return 0; }
  int32_t SetVolume(int32_t line, int32_t value) override {
    return note("SetVolume(" + std::to_string(line) + "," + std::to_string(value) + ")");
  }
  int32_t GetVolume(int32_t line) override {
    note("GetVolume(" + std::to_string(line) + ")");
    return volume.at(static_cast<size_t>(line));
  }
  int32_t Unused13() override { return 0; }
  int32_t Unused14() override { return 0; }
  int32_t GetEndpointVolume(int32_t line) override {
    note("GetEndpointVolume(" + std::to_string(line) + ")");
    return endpoint.at(static_cast<size_t>(line));
  }
  int32_t SetEndpointVolume(int32_t line, int32_t value) override {
    return note("SetEndpointVolume(" + std::to_string(line) + "," + std::to_string(value) + ")");
  }

  // The calls since the last take, and forgets them.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

 private:
  int32_t note(std::string call) {
    calls.push_back(std::move(call));
    return 1;
  }
};

}  // namespace client::av::testing
