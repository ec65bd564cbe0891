#pragma once

// Stand-ins for the hall logic's ports: a login window, a registry and the
// resource steps that record what they are asked, and a user-interface
// queue that runs posted closures when the test says so.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/shell/HallLogin.h"
#include "client/shell/HallRooms.h"
#include "platform/Text.h"

namespace shell_testing {

struct PostQueue {
  std::deque<std::function<void()>> queue;
  bool post(std::function<void()> fn) {
    queue.push_back(std::move(fn));
    return true;
  }
  // Runs what is queued, and what that queues, oldest first.
  int run() {
    int n = 0;
    while (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
      ++n;
    }
    return n;
  }
};

struct LoginWindowRecorder final : client::ILoginWindowPort {
  bool canceled = false;
  bool check_timer = false;
  int qq_slides = 0;
  int closed_ok = 0;
  std::vector<std::u16string> states;
  std::function<void(std::u16string_view)> on_state;

  bool Canceled() const override { return canceled; }
  void SetCanceled() override { canceled = true; }
  void SetState(std::u16string_view text) override {
    states.emplace_back(text);
    if (on_state) on_state(text);
  }
  void StartCheckTimer() override { check_timer = true; }
  void StopCheckTimer() override { check_timer = false; }
  void StartQQSlide() override { ++qq_slides; }
  void CloseOk() override { ++closed_ok; }
  std::string last_state() const { return states.empty() ? "" : platform::to_utf8(states.back()); }
};

struct RegistryFake final : client::IInstanceRegistryPort {
  int32_t max_count = -1;
  bool open_result = true;
  int opens = 0;
  void SetMaxCount(int32_t v) override { max_count = v; }
  bool Open() override {
    ++opens;
    return open_result;
  }
};

struct ResourcesRecorder final : client::IHallResourcePort {
  std::vector<std::string> steps;
  std::function<void(const std::string&)> on_step;
  void step(std::string s) {
    steps.push_back(s);
    if (on_step) on_step(s);
  }
  void InitRes(uint32_t id) override { step("InitRes " + std::to_string(id)); }
  void LoadRoomRes() override { step("LoadRoomRes"); }
  void SelectHallPage() override { step("SelectHallPage"); }
  void DownLoadGiftList() override { step("DownLoadGiftList"); }
  void GetGiftListInfo() override { step("GetGiftListInfo"); }
  void ShowOwnInfo(const common::TUserInHallInfo& me) override {
    step("ShowOwnInfo " + std::to_string(uint32_t{me.UserID}));
  }
};

}  // namespace shell_testing
