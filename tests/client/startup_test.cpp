#include "client/shell/StartUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Fakes {
  std::vector<std::string> calls;
  int login = client::kModalCancel;
  int throw_at = 0;

  client::StartUpSteps steps() {
    auto step = [this](int n, std::string name) {
      return [this, n, name] {
        calls.push_back(name);
        if (throw_at == n) throw std::runtime_error("step failed");
      };
    };
    client::StartUpSteps s;
    s.init_application = step(1, "application");
    s.create_registry = step(2, "registry");
    s.create_global_setting = step(3, "settings");
    s.create_data_module = step(4, "data module");
    s.create_hall = step(5, "hall");
    s.start_updater = step(6, "updater");
    s.show_login = [this] {
      calls.push_back("login");
      return login;
    };
    s.run_message_loop = [this] {
      calls.push_back("loop");
      return 7;
    };
    s.close_registry = [this] { calls.push_back("close registry"); };
    return s;
  }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(StartUp, LoginCancelledEndsWithoutTheLoopAndClosesTheRegistry) {
  Fakes f;
  EXPECT_EQ(client::StartUp(f.steps()), 0);
  EXPECT_EQ(f.calls, (Calls{"application", "registry", "settings", "data module", "hall", "updater", "login",
                            "close registry"}));
}

TEST(StartUp, LoginOkRunsTheLoopThenClosesTheRegistry) {
  Fakes f;
  f.login = client::kModalOk;
  EXPECT_EQ(client::StartUp(f.steps()), 7);
  EXPECT_EQ(f.calls, (Calls{"application", "registry", "settings", "data module", "hall", "updater", "login", "loop",
                            "close registry"}));
}

TEST(StartUp, AStepThatThrowsStillClosesTheRegistryAndTheErrorGoesOn) {
  Fakes f;
  f.throw_at = 4;
  EXPECT_THROW(client::StartUp(f.steps()), std::runtime_error);
  EXPECT_EQ(f.calls, (Calls{"application", "registry", "settings", "data module", "close registry"}));
}

TEST(StartUp, ALoginPortNotYetFilledAnswersCancel) {
  Fakes f;
  auto steps = f.steps();
  steps.show_login = nullptr;
  steps.create_hall = nullptr;
  EXPECT_EQ(client::StartUp(steps), 0);
  EXPECT_EQ(f.calls.back(), "close registry");
  EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "loop"), 0);
}

TEST(StartUp, TraceWritesOneLinePerStepRun) {
  Fakes f;
  std::ostringstream trace;
  client::StartUp(f.steps(), &trace);
  std::istringstream lines(trace.str());
  std::vector<int> steps;
  for (std::string word, step, ms; lines >> word >> step >> ms;) {
    EXPECT_EQ(word, "startup:");
    EXPECT_GE(std::stod(ms), 0.0);
    steps.push_back(std::stoi(step));
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(StartUp, AMarkInsideAStepTellsTheTimeSinceTheStart) {
  Fakes f;
  std::ostringstream trace;
  auto steps = f.steps();
  steps.show_login = [&] {
    client::TraceMark(&trace, "login-window-shown");
    client::TraceMark(nullptr, "nowhere");
    return client::kModalCancel;
  };
  const auto before = std::chrono::steady_clock::now();
  client::StartUp(steps, &trace);
  const std::chrono::duration<double, std::milli> whole = std::chrono::steady_clock::now() - before;
  std::istringstream lines(trace.str());
  std::vector<std::string> order;
  double mark_ms = -1;
  double steps_ms = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag, what, name;
    double ms = 0;
    words >> tag >> what;
    if (what == "mark") {
      words >> name >> ms;
      mark_ms = ms;
      order.push_back(name);
    } else {
      words >> ms;
      if (what != "7" && what != "8") steps_ms += ms;
      order.push_back(what);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "login-window-shown", "7", "8"}));
  EXPECT_GE(mark_ms + 0.01, steps_ms);  // the steps before it are inside it (each rounded to 0.001)
  EXPECT_LE(mark_ms, whole.count());
}
