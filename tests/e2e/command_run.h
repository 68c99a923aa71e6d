// The program run as a scheduled task or a console runs it ("/saveall",
// "/wallpaper"): no window looked for, its exit code and what it wrote to
// its output.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/e2e/driver.h"

namespace e2e {

// The environment the program gets: TMP into the fixture, TZ=UTC.
inline std::string EnvironmentBlock(const std::string& tmp) {
  std::string block;
  if (char* env = GetEnvironmentStringsA()) {
    for (const char* p = env; *p; p += std::strlen(p) + 1) {
      if (_strnicmp(p, "TMP=", 4) == 0 || _strnicmp(p, "TZ=", 3) == 0) continue;
      block.append(p);
      block.push_back('\0');
    }
    FreeEnvironmentStringsA(env);
  }
  block += "TMP=" + tmp;
  block.push_back('\0');
  block += "TZ=UTC";
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

// A run of the program as a scheduled task or a console would start it, its
// output into a file.
struct Run {
  DWORD exitCode = 0x7FFFFFFF;
  std::string output;
  bool windowSeen = false;
};

inline Run RunProgram(const std::wstring& arguments, const Fixture& fx) {
  Run run;
  const std::string out = fx.root() + "output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return run;
  const std::string exe = Exe();
  std::wstring command = L"\"" + std::wstring(exe.begin(), exe.end()) + L"\" " + arguments;
  const std::string block = EnvironmentBlock(fx.tmp());
  // The environment as wide text, for CreateProcessW.
  std::wstring environment(block.size(), L'\0');
  MultiByteToWideChar(CP_ACP, 0, block.data(), static_cast<int>(block.size()), environment.data(),
                      static_cast<int>(environment.size()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process{};
  const std::wstring directory(fx.root().begin(), fx.root().end());
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), directory.c_str(), &startup, &process)) {
    CloseHandle(file);
    return run;
  }
  CloseHandle(file);
  // Watches for any window of the process while it runs.
  for (int i = 0; i < 3000 && WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT; ++i) {
    for (HWND hwnd : TopLevelWindows()) {
      DWORD pid = 0;
      GetWindowThreadProcessId(hwnd, &pid);
      if (pid == process.dwProcessId && IsWindowVisible(hwnd)) run.windowSeen = true;
    }
    if (run.windowSeen) break;
  }
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &run.exitCode);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Bytes bytes;
  ReadFileBytes(out, bytes);
  run.output.assign(bytes.begin(), bytes.end());
  return run;
}

inline std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
  return wide;
}

inline std::wstring Quoted(const std::string& path) { return L"\"" + Wide(path) + L"\""; }

inline int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace e2e
