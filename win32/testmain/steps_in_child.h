// State that stays for the life of a process once made (a trace started, a
// library bound for good, a flag never cleared) is shown in a child process
// of a death test, so that the test passes again in the same process and
// leaves nothing to the tests after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

namespace zun_test {

// Steps run in the child process of a death test (threadsafe style): the
// failures they met go to standard error, where the parent's check shows
// them, and the answer is the child's exit code, 0 when they met none.
template <class Steps>
int stepsInChild(Steps steps) {
  steps();
  const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result->total_part_count(); ++i) {
    const testing::TestPartResult& part = result->GetTestPartResult(i);
    if (part.failed())
      std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                   part.message());
  }
  return testing::Test::HasFailure() ? 1 : 0;
}

}  // namespace zun_test
