#include "tests/peer/Builders.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/RawClient.h"

#include <gtest/gtest.h>

#include <future>

namespace fakepeer {
namespace {

using namespace std::chrono_literals;
using test::kWait;
using test::RawClient;

Bytes command_packet(uint32_t command, size_t size = 12) {
  Body b(size);
  b.u32(0, command);
  return b.packet();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

ScriptResult only_result(const FakeService& service) {
  EXPECT_TRUE(service.wait_results(1, kWait));
  const auto results = service.results();
  return results.empty() ? ScriptResult{} : results.front();
}

TEST(Scripts, ExpectThenSendIsARoundTrip) {
  FakeService service;
  service.add_role(kIm);
  service.scripts_in_order(kIm, {Script("login").expect(5).send(login_im_ans({.user = {.user_id = 1001}}))});
  RawClient client(service.port(kIm));
  ASSERT_TRUE(client.send(command_packet(5, 284)));
  const auto answer = client.read_frame(kWait);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.pack_type, kPackTypeCommand);
  EXPECT_EQ(answer->header.cmd, 6u);
  EXPECT_EQ(answer->header.data_len, 283u);
  EXPECT_EQ(BodyView(answer->body).u32(5), 1001u);
  const auto result = only_result(service);
  EXPECT_TRUE(result.ok) << result;
}

struct FailureCase {
  const char* name;
  std::vector<Bytes> client_sends;
  Script script;
  std::vector<std::string> wanted;  // parts the failure text must hold
};

class ScriptFailures : public ::testing::TestWithParam<int> {};

std::vector<FailureCase> failure_cases() {
  return {
      {"time-out",
       {heart_packet()},
       Script("waiting").expect(5, 150ms),
       {"role im", "script 'waiting'", "step 1 (expect command 5 within 150 ms)",
        "nothing arrived within 150 ms"}},
      {"wrong id",
       {command_packet(22, 9)},
       Script("login").expect(5),
       {"step 1", "expected command 5", "got command 22 (9 bytes)"}},
      {"second step",
       {command_packet(5, 284), command_packet(7)},
       Script().expect(5).expect(3),
       {"step 2 (expect command 3", "got command 7"}},
      {"check",
       {command_packet(5, 284)},
       Script().expect(5,
                       [](const Record& r) -> std::string {
                         return BodyView(r.body).u32(4) == 1001
                                    ? ""
                                    : "user " + std::to_string(BodyView(r.body).u32(4));
                       }),
       {"step 1", "check of command 5 (284 bytes) failed: user 0"}},
      {"short body read",
       {command_packet(5, 6)},
       Script().expect(5, [](const Record& r) { return std::to_string(BodyView(r.body).u32(4)); }),
       {"step 1", "past a body of 6 bytes"}},
  };
}

TEST_P(ScriptFailures, FailureNamesRoleConnectionStepAndWhatArrived) {
  auto k = failure_cases().at(size_t(GetParam()));
  SCOPED_TRACE(k.name);
  FakeService service;
  service.add_role(kIm);
  service.scripts_in_order(kIm, {k.script});
  RawClient client(service.port(kIm));
  for (const auto& bytes : k.client_sends) ASSERT_TRUE(client.send(bytes));
  const auto result = only_result(service);
  EXPECT_FALSE(result.ok);
  const std::string text = result.describe();
  EXPECT_TRUE(contains(text, "connection " + std::to_string(service.connections(kIm).at(0)))) << text;
  for (const auto& part : k.wanted) EXPECT_TRUE(contains(text, part)) << "'" << part << "' not in: " << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptFailures, ::testing::Range(0, int(failure_cases().size())));

TEST(Scripts, ClientClosingDuringAnExpectIsAFailure) {
  FakeService service;
  service.add_role(kIm);
  service.scripts_in_order(kIm, {Script().expect(5)});
  {
    RawClient client(service.port(kIm));
    ASSERT_TRUE(client.send(heart_packet()));
  }
  const auto result = only_result(service);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(contains(result.failure, "got the connection closing (closed by the client)")) << result;
}

TEST(Scripts, ReplySentInThreeWritesArrivesWhole) {
  FakeService service;
  service.add_role(room("live"));
  const Body answer =
      login_room_ans({.user = {.user_id = 1001, .nick = u"tester"}, .room = {.room_id = 7001}});
  service.scripts_in_order(room("live"), {Script().expect(62).send(answer, 3)});
  RawClient client(service.port(room("live")));
  ASSERT_TRUE(client.send(command_packet(62, 249)));
  const auto frame = client.read_frame(kWait);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->body, answer.data());
  const auto result = only_result(service);
  EXPECT_TRUE(result.ok) << result;
}

TEST(Scripts, ConnectionsTakeTheScriptsInOrder) {
  FakeService service;
  service.add_role(kIm);
  service.scripts_in_order(kIm, {Script("first").expect(5).send(login_im_ans({})),
                                 Script("second").expect(3).send(im_shake_hands_ans({.user_count = 42}))});
  struct Step {
    uint32_t send;
    uint32_t answer;
  };
  for (const Step s : {Step{5, 6}, Step{3, 4}}) {
    RawClient client(service.port(kIm));
    ASSERT_TRUE(client.send(command_packet(s.send, 97)));
    const auto frame = client.read_frame(kWait);
    ASSERT_TRUE(frame);
    EXPECT_EQ(BodyView(frame->body).command(), s.answer);
  }
  ASSERT_TRUE(service.wait_results(2, kWait));
  for (const auto& r : service.results()) EXPECT_TRUE(r.ok) << r;
  EXPECT_TRUE(service.pending_scripts().empty());
  // A third connection has no script: it is only recorded.
  RawClient third(service.port(kIm));
  ASSERT_TRUE(third.send(command_packet(5, 284)));
  EXPECT_FALSE(third.read_frame(100ms));
  EXPECT_EQ(service.results().size(), 2u);
}

TEST(Scripts, ScriptIsChosenByTheFirstCommand) {
  FakeService service;
  service.add_role(kBalancer);
  service.add_role(kIm);
  const uint16_t im_port = service.port(kIm);
  service.script_for_command(
      kBalancer, 286,
      Script("proxy").expect(286).send(im_proxy_ans({.first = {"127.0.0.1", im_port}})).expect_closed());
  service.script_for_command(
      kBalancer, 254, Script("as im").expect(254).expect(5).send(login_im_ans({.user = {.user_id = 9}})));
  // The later connection comes first here: the choice does not depend on order.
  struct Case {
    uint32_t first;
    uint32_t then;
    uint32_t answer;
  };
  for (const Case k : {Case{254, 5, 6}, Case{286, 0, 287}}) {
    SCOPED_TRACE(k.first);
    RawClient client(service.port(kBalancer));
    ASSERT_TRUE(client.send(command_packet(k.first, k.first == 286 ? 4 : 12)));
    if (k.then != 0) {
      ASSERT_TRUE(client.send(command_packet(k.then, 284)));
    }
    const auto frame = client.read_frame(kWait);
    ASSERT_TRUE(frame);
    EXPECT_EQ(BodyView(frame->body).command(), k.answer);
  }
  ASSERT_TRUE(service.wait_results(2, kWait));
  for (const auto& r : service.results()) EXPECT_TRUE(r.ok) << r;
  EXPECT_TRUE(service.pending_scripts().empty());
}

TEST(Scripts, FirstCommandWithoutAScriptIsAFailure) {
  FakeService service;
  service.add_role(kBalancer);
  service.script_for_command(kBalancer, 286, Script().expect(286));
  RawClient client(service.port(kBalancer));
  ASSERT_TRUE(client.send(command_packet(5, 284)));
  const auto result = only_result(service);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(contains(result.describe(), "no script for a first command 5")) << result;
}

TEST(Scripts, ReplyIsBuiltFromTheLastExpectedBody) {
  // The room answers each request for a user-list group with that group.
  FakeService service;
  service.add_role(room("live"));
  const auto group = [](const Record& r) {
    const auto index = uint16_t(BodyView(r.body).u32(8));
    return user_list({.group_count = 3, .group_index = index, .users = {{.user_id = 100u + index}}}).packet();
  };
  service.scripts_in_order(room("live"), {Script().expect(52).reply(group).expect(52).reply(group)});
  RawClient client(service.port(room("live")));
  for (uint32_t index : {1u, 0u}) {
    Body ask(12);
    ask.u32(0, 52).u32(8, index);
    ASSERT_TRUE(client.send(ask.packet()));
    const auto frame = client.read_frame(kWait);
    ASSERT_TRUE(frame);
    const BodyView v(frame->body);
    EXPECT_EQ(v.command(), 74u);
    EXPECT_EQ(v.u16(8), index);
    EXPECT_EQ(v.u32(10), 100 + index);
  }
  EXPECT_TRUE(only_result(service).ok);
}

TEST(Scripts, InjectSendAfterDelayAndClose) {
  FakeService service;
  service.add_role(room("live"));
  service.scripts_in_order(
      room("live"),
      {Script().expect(62).send_after(login_room_ans({}), 20ms).delay(10ms).expect(206).close()});
  RawClient client(service.port(room("live")));
  ASSERT_TRUE(client.send(command_packet(62, 249)));
  auto frame = client.read_frame(kWait);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->header.cmd, 63u);

  const uint64_t c = service.connections(room("live")).at(0);
  ASSERT_TRUE(service.inject(c, chat_line({.sender = 2002, .text = u"hello"}).packet(), 2));
  frame = client.read_frame(kWait);
  ASSERT_TRUE(frame);
  EXPECT_EQ(BodyView(frame->body).text16(63), u"hello");

  ASSERT_TRUE(client.send(command_packet(206, 8)));
  EXPECT_TRUE(client.wait_closed(kWait));
  EXPECT_TRUE(only_result(service).ok);
  ASSERT_TRUE(service.recorder().wait_for(
      [&](const auto& records) {
        return std::any_of(records.begin(), records.end(), [&](const Record& r) {
          return r.connection == c && r.kind == Record::Kind::Closed && r.note == "closed by the service";
        });
      },
      kWait));
  EXPECT_FALSE(service.inject(c, heart_packet()));
}

TEST(Scripts, WaitsLongerThanTheBoundAreRefused) {
  EXPECT_THROW(Script().expect(5, kLongestWait + 1ms), std::invalid_argument);
  EXPECT_THROW(Script().delay(-1ms), std::invalid_argument);
  EXPECT_NO_THROW(Script().delay(kLongestWait));
}

TEST(Scripts, DestructionEndsWaitingScriptsAndJoinsThreads) {
  auto service = std::make_unique<FakeService>();
  service->add_role(kIm);
  service->scripts_in_order(kIm, {Script().expect(5, kLongestWait)});
  RawClient client(service->port(kIm));
  ASSERT_TRUE(service->wait_connections(kIm, 1, kWait));
  // The destructor must interrupt the two-minute wait, not sit it out.
  auto done = std::async(std::launch::async, [&] { service.reset(); });
  EXPECT_EQ(done.wait_for(kWait), std::future_status::ready);
}

}  // namespace
}  // namespace fakepeer
