#include "tests/support/ChildProgram.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/common/TempDir.h"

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

}  // namespace
