/*
 * Checks two things. First, the layout of the fatal-error text that FormatFatalText writes into a
 * caller's buffer. Second, the exit-routine list: how routines are registered, counted, run once
 * in order and cleared. The second test starts by clearing the list, and it records each call in
 * the file-level g_calls vector, which starts out empty.
 */
#include <string>
#include <vector>

#include "services/fatal.h"
#include "tests/support/doctest.h"

TEST_CASE("FatalTextLayout") {
  struct Row {
    int code;
    const char* message;
    std::string expected;
  };
  // A code line appears for any nonzero code, including a negative one such as -7. A message line
  // appears only when the message is neither empty nor null. Each line present is preceded by a
  // blank line, and the whole text always ends with \r\n.
  const std::vector<Row> rows = {
      {4, kMessageIndexTooSmall,
       std::string("运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：") + kMessageIndexTooSmall +
           "\r\n"},
      {1, kMessageIndexTooLarge,
       std::string("运行时出错!\r\n\r\n错误代码：1\r\n\r\n错误信息：") + kMessageIndexTooLarge +
           "\r\n"},
      {0, kMessageWindowFailed,
       std::string("运行时出错!\r\n\r\n错误信息：") + kMessageWindowFailed + "\r\n"},
      {0, "", "运行时出错!\r\n"},
      {0, nullptr, "运行时出错!\r\n"},
      {-7, "", "运行时出错!\r\n\r\n错误代码：-7\r\n"},
  };
  for (const Row& row : rows) {
    INFO(std::to_string(row.code));
    char text[512];
    FormatFatalText(text, sizeof text, row.code, row.message);
    CHECK_EQ(std::string(text), row.expected);
  }
  // The 8-byte buffer is too small for this text, so the output is cut to 7 characters plus the
  // terminator rather than running past the end.
  char tiny[8];
  FormatFatalText(tiny, sizeof tiny, 4, kMessageIndexTooSmall);
  CHECK_EQ(std::string(tiny).size(), std::size_t{7});
}

namespace {
std::vector<int> g_calls;
void RoutineA() { g_calls.push_back(1); }
void RoutineB() { g_calls.push_back(2); }
}  // namespace

TEST_CASE("ExitRoutinesRunOnceInOrder") {
  ClearExitRoutines();
  RegisterExitRoutine(RoutineA);
  RegisterExitRoutine(RoutineB);
  RegisterExitRoutine(RoutineA);  // already there: nothing
  CHECK_EQ(ExitRoutineCount(), std::size_t{2});
  // A runs before B, in the order they were registered, and running empties the list. The second
  // run therefore adds nothing to g_calls.
  RunExitRoutines();
  CHECK(g_calls == std::vector<int>({1, 2}));
  CHECK_EQ(ExitRoutineCount(), std::size_t{0});
  RunExitRoutines();
  CHECK_EQ(g_calls.size(), std::size_t{2});

  RegisterExitRoutine(RoutineB);
  // Clearing drops B without calling it, so g_calls keeps only the two earlier calls.
  ClearExitRoutines();
  RunExitRoutines();
  CHECK_EQ(g_calls.size(), std::size_t{2});
}
