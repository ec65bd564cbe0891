#include "tests/support/ChildProgram.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/common/TempDir.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// What a sanitizer prints last about a report in the child (the child's
// build is instrumented like the test's own).
const std::string kTsanReport = "SUMMARY: ThreadSanitizer: data race service.cpp:12 in Serve";

// The child printed a report and has exited by itself with success: the
// test that started it still fails, and the failure carries the report.
void ExitedChildWithAReport() {
  testsupport::ChildProgram child({REPORT_WRITER_PATH, kTsanReport});
  (void)child.wait_exit(30s);
}

// A service the test only ends: its report is read before it goes.
void EndedServiceWithAReport() {
  testsupport::ChildProgram child({REPORT_WRITER_PATH, kTsanReport, "stay"});
  (void)child.read_line(30s);
}

// Standard error in a file of the test's choice is read as well.
void ReportInTheErrorFile() {
  testing_support::TempDir dir;
  testsupport::ChildProgram child(
      {REPORT_WRITER_PATH, "SUMMARY: AddressSanitizer: heap-use-after-free codec.cpp:40 in Decode"}, {},
      (dir / "child.err").string());
  (void)child.wait_exit(30s);
}

// The report comes after what the test read (one read takes 4 KB at most):
// the rest of the output is read when the child is ended.
void ReportAfterWhatTheTestRead() {
  testsupport::ChildProgram child({REPORT_WRITER_PATH, "http 8080", std::string(6000, '.'),
                                   "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s).",
                                   "stay"});
  (void)child.read_line(30s);
}

TEST(ChildProgramReports, ASanitizerReportInTheChildFailsTheTestWithTheReport) {
  EXPECT_NONFATAL_FAILURE(ExitedChildWithAReport(), "data race service.cpp:12 in Serve");
  EXPECT_NONFATAL_FAILURE(EndedServiceWithAReport(), "data race service.cpp:12 in Serve");
  EXPECT_NONFATAL_FAILURE(ReportInTheErrorFile(), "heap-use-after-free codec.cpp:40");
  EXPECT_NONFATAL_FAILURE(ReportAfterWhatTheTestRead(), "64 byte(s) leaked");
}

TEST(ChildProgramReports, OrdinaryOutputIsNoReport) {
  // Words a program may well print about itself; none is a sanitizer's line.
  for (const std::string text : {"SUMMARY: 3 rooms served", "ThreadSanitizer: not built with it",
                                 "AddressSanitizer", "runtime error: the file is gone"}) {
    testsupport::ChildProgram child({REPORT_WRITER_PATH, text});
    const auto code = child.wait_exit(30s);
    ASSERT_TRUE(code) << text;
    EXPECT_EQ(*code, 0) << text;
    EXPECT_NE(child.output().find(text), std::string::npos) << child.output();
  }
}

// A test process that is killed (a time-out, a user's kill) runs none of
// its destructors: the program it started ends with it all the same.
TEST(ChildProgramEnds, WhenTheTestThatStartedItIsKilled) {
  testsupport::ChildProcess test([](testsupport::ChildSide& side) {
    testsupport::ChildProgram service({REPORT_WRITER_PATH, "serving", "stay"});
    if (service.read_line(30s) != "serving") return 1;
    const pid_t pid = service.pid();
    char bytes[sizeof pid];
    std::memcpy(bytes, &pid, sizeof pid);
    for (const char b : bytes) side.send(b);
    side.receive();  // until killed
    return 0;
  });
  char bytes[sizeof(pid_t)];
  for (char& b : bytes) {
    const auto got = test.receive(30s);
    ASSERT_TRUE(got) << "the service did not start";
    b = *got;
  }
  pid_t service = 0;
  std::memcpy(&service, bytes, sizeof service);
  ASSERT_GT(service, 0);
  // Held by a descriptor, so that a reused pid cannot stand in for it.
  const int pidfd = int(::syscall(SYS_pidfd_open, service, 0));
  ASSERT_GE(pidfd, 0) << std::strerror(errno);
  test.kill_hard();
  pollfd p{pidfd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, 30000) == 1;
  if (!ended) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);  // ours, by its descriptor
  ::close(pidfd);
  EXPECT_TRUE(ended) << "the service outlived the test that started it";
}

}  // namespace
