// The fatal report end to end: fatal_probe raises each fatal failure with the
// real report; from outside, the test finds the message box by process,
// reads its text, presses OK and checks how the process ended. Needs a display.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "services/fatal.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

namespace {

std::string ProbePath(const char* probe) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  return path.substr(0, path.find_last_of('\\') + 1) + probe;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

struct BoxSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != "#32770") return TRUE;
  search->found = window;
  return FALSE;
}

BOOL CALLBACK CountBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<std::pair<DWORD, int>*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->first && IsWindowVisible(window) && ClassOf(window) == "#32770") {
    ++search->second;
  }
  return TRUE;
}

int CountBoxes(DWORD processId) {
  std::pair<DWORD, int> search{processId, 0};
  EnumWindows(CountBox, reinterpret_cast<LPARAM>(&search));
  return search.second;
}

// The message box of the process, or NULL when none came within the wait.
HWND WaitForBox(DWORD processId, HANDLE process, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    BoxSearch search{processId, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

BOOL CALLBACK CollectStatics(HWND window, LPARAM param) {
  if (ClassOf(window) == "Static") {
    const std::string text = TextOf(window);
    if (!text.empty()) *reinterpret_cast<std::vector<std::string>*>(param) = {text};
  }
  return TRUE;
}

// The box's message: the static control with id 0xFFFF, or else the static
// child that has text (the other one holds the icon).
std::string BoxText(HWND box) {
  if (HWND text = GetDlgItem(box, 0xFFFF); text != nullptr) return TextOf(text);
  std::vector<std::string> texts;
  EnumChildWindows(box, CollectStatics, reinterpret_cast<LPARAM>(&texts));
  return texts.empty() ? std::string() : texts.front();
}

struct Outcome {
  bool boxShown = false;
  int boxes = 0;           // of the process, half a second after the first showed
  bool boxStayed = false;  // still up, its process still running, a while later
  std::string caption;
  std::string text;
  bool hasOwner = false;
  bool hasOk = false;
  bool hasCancel = false;
  DWORD exitCode = 0;
  bool ended = false;
  bool markerWritten = false;
};

// Modes "window" and "control" run the program's own start-up with a main
// window or a control that cannot be created (app_window_probe); the others
// go to fatal_probe. Each wait is bounded by `wait` milliseconds; a box is
// answered with OK unless pressOk is false.
Outcome RunProbe(const std::string& mode, const std::string& marker, DWORD wait = 20000,
                 bool pressOk = true) {
  Outcome outcome;
  DeleteFileA(marker.c_str());
  const bool program = mode == "window" || mode == "control";
  std::string commandLine = "\"" + ProbePath(program ? "app_window_probe.exe" : "fatal_probe.exe") +
                            "\" " + mode + " \"" + marker + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return outcome;
  }
  HWND box = WaitForBox(process.dwProcessId, process.hProcess, wait);
  if (box != nullptr) {
    outcome.boxShown = true;
    Sleep(500);
    outcome.boxes = CountBoxes(process.dwProcessId);
    outcome.caption = TextOf(box);
    outcome.text = BoxText(box);
    outcome.hasOwner = GetWindow(box, GW_OWNER) != nullptr;
    outcome.hasOk = GetDlgItem(box, IDOK) != nullptr;
    outcome.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
    // The box waits for the user: nothing else may close it.
    outcome.boxStayed = WaitForSingleObject(process.hProcess, 200) == WAIT_TIMEOUT && IsWindow(box);
    if (pressOk) PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  outcome.ended = WaitForSingleObject(process.hProcess, wait) == WAIT_OBJECT_0;
  if (!outcome.ended) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &outcome.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  outcome.markerWritten = GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
  return outcome;
}

std::string FatalText(int code, const std::string& message) {
  std::string text = "运行时出错!\r\n";
  if (code != 0) text += "\r\n错误代码：" + std::to_string(code) + "\r\n";
  if (!message.empty()) text += "\r\n错误信息：" + message + "\r\n";
  return text;
}

}  // namespace

TEST_CASE("FatalFailuresShowTheReportAndEndTheProcess") {
  struct Row {
    const char* mode;
    std::string text;
  };
  char allocation[80];
  std::snprintf(allocation, sizeof allocation, "分配 %llu 字节内存失败!",
                static_cast<unsigned long long>(std::size_t{1} << (sizeof(std::size_t) * 8 - 1)));
  const std::vector<Row> rows = {
      {"code4",
       "运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n"},
      {"code1", "运行时出错!\r\n\r\n错误代码：1\r\n\r\n错误信息：数组成员引用下标超出定义范围\r\n"},
      {"alloc", FatalText(0, allocation)},
      // Several measuring threads fail at once: still one report.
      {"workers", FatalText(0, allocation)},
      // The same, with the first claim held open until every thread has failed.
      {"claim", FatalText(0, allocation)},
      {"window", "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"},
      // The main window was made, one of its controls was not: the window
      // is destroyed on the way to the report.
      {"control", "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"},
      {"quit", "运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n"},
  };
  TempFolder folder("fatal");
  for (const Row& row : rows) {
    INFO(row.mode);
    const Outcome outcome = RunProbe(row.mode, folder / "marker");
    CHECK(outcome.boxShown);
    CHECK_EQ(outcome.boxes, 1);
    CHECK(outcome.boxStayed);
    CHECK_EQ(outcome.caption, std::string("错误"));
    CHECK_EQ(outcome.text, row.text);
    CHECK(!outcome.hasOwner);
    CHECK(outcome.hasOk);
    CHECK(!outcome.hasCancel);
    CHECK(outcome.ended);
    CHECK_EQ(outcome.exitCode, DWORD{0xFFFFFFFF});
    CHECK(!outcome.markerWritten);
  }
  // The probe's own texts are those of the program's constants.
  CHECK_EQ(rows[0].text, FatalText(4, kMessageIndexTooSmall));
  CHECK_EQ(rows[1].text, FatalText(1, kMessageIndexTooLarge));
  CHECK_EQ(rows[5].text, FatalText(0, kMessageWindowFailed));
}

// A second failure on the thread whose report is under way (here a timer
// that the box's own message loop runs) ends the process at once, without
// anyone pressing OK: the report neither waits for itself nor shows a second
// box.
TEST_CASE("AFailureInsideTheReportEndsTheProcessAtOnce") {
  TempFolder folder("fatal");
  const Outcome outcome = RunProbe("again", folder / "marker", 10000, false);
  CHECK(outcome.ended);
  CHECK_EQ(outcome.exitCode, DWORD{0xFFFFFFFF});
  CHECK(outcome.boxes <= 1);
  CHECK(!outcome.markerWritten);
}

TEST_CASE("ANormalEndRunsTheExitRoutines") {
  // The marker is what the fatal rows rely on: without a fatal failure the
  // exit routine writes it and no box appears.
  TempFolder folder("fatal");
  const Outcome outcome = RunProbe("exit", folder / "marker");
  CHECK(!outcome.boxShown);
  CHECK(outcome.ended);
  CHECK_EQ(outcome.exitCode, DWORD{0});
  CHECK(outcome.markerWritten);
}

namespace {

BOOL CALLBACK FindMainWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != "VerandelMainWindow") return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

// The program's own start-up, loop and shutdown: closing the window runs the
// exit routines (the program's FreeGlobals among them), empties their list
// and uninitialises OLE, and the process ends with 0.
TEST_CASE("ClosingTheWindowRunsTheExitRoutinesAndUninitialisesOle") {
  TempFolder folder("shutdown");
  const std::string marker = folder / "marker";
  std::string commandLine =
      "\"" + ProbePath("app_window_probe.exe") + "\" close \"" + marker + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  CHECK(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process));
  if (process.hProcess == nullptr) return;
  BoxSearch search{process.dwProcessId, nullptr};
  const ULONGLONG end = GetTickCount64() + 20000;
  while (search.found == nullptr && GetTickCount64() < end &&
         WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
  }
  CHECK(search.found != nullptr);
  if (search.found != nullptr) PostMessageA(search.found, WM_CLOSE, 0, 0);
  const bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
  CHECK(ended);
  if (!ended) TerminateProcess(process.hProcess, 99);
  DWORD exitCode = 12345;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CHECK_EQ(exitCode, DWORD{0});
  const std::vector<std::uint8_t> written = FileBytes(marker);
  CHECK_EQ(std::string(written.begin(), written.end()),
           std::string("exit routine\nglobals freed\nexit routines emptied\nOLE uninitialised\n"));
}
