// A case run in a new process of the same test executable while the current
// user's LogPixels is set: Wine takes a process's system DPI from it once, at
// the start. Tests using it run alone (RUN_SERIAL), so that no other test
// starts while the value is set.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/corpus.h"

// LogPixels of the current user set for the scope, then put back as it was.
class LogPixelsSetting {
 public:
  explicit LogPixelsSetting(DWORD dpi) {
    DWORD size = sizeof before_;
    had_ = RegGetValueA(HKEY_CURRENT_USER, kKey, "LogPixels", RRF_RT_REG_DWORD, nullptr, &before_,
                        &size) == ERROR_SUCCESS;
    RegSetKeyValueA(HKEY_CURRENT_USER, kKey, "LogPixels", REG_DWORD, &dpi, sizeof dpi);
  }
  ~LogPixelsSetting() {
    if (had_) {
      RegSetKeyValueA(HKEY_CURRENT_USER, kKey, "LogPixels", REG_DWORD, &before_, sizeof before_);
    } else {
      RegDeleteKeyValueA(HKEY_CURRENT_USER, kKey, "LogPixels");
    }
  }
  LogPixelsSetting(const LogPixelsSetting&) = delete;
  LogPixelsSetting& operator=(const LogPixelsSetting&) = delete;

 private:
  static constexpr const char* kKey = "Control Panel\\Desktop";
  bool had_ = false;
  DWORD before_ = 0;
};

// Runs this executable's case `name` in a new process; its exit code, and
// its output in `output`.
inline DWORD RunCaseInNewProcess(const char* name, std::string& output) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  char outputPath[MAX_PATH] = {}, folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, "dpi", 0, outputPath);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string command = std::string("\"") + self + "\" --test-case=" + name;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION process = {};
  DWORD exitCode = 0xDEAD;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(file);
  std::vector<std::uint8_t> bytes = corpus::ReadFile(outputPath);
  output.assign(bytes.begin(), bytes.end());
  DeleteFileA(outputPath);
  return exitCode;
}
