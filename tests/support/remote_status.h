// Status-bar parts of a window in another process. SB_GETTEXTA takes a buffer
// address, which Wine does not carry across processes: the buffer is made in
// the window's process (VirtualAllocEx) and read back from there. Where no
// other process can reach the program's memory (emulation.h), only what Wine
// carries between processes itself is read: part 0's text through
// WM_GETTEXT, and of another part its length in characters
// (SB_GETTEXTLENGTH).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/emulation.h"

namespace remote_status {

// What was read of a part beside what it is compared with: both texts, or,
// where only the length can be read, both lengths ("<7 characters>").
struct Seen {
  std::string seen;
  std::string want;
};

// SB_GETTEXTA through memory in the window's process; "<unreadable>" when
// that fails.
inline std::string TextThroughProcess(HWND bar, int part) {
  DWORD pid = 0;
  GetWindowThreadProcessId(bar, &pid);
  HANDLE process = OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE,
      pid);
  if (!process) return "<unreadable>";
  std::string text = "<unreadable>";
  void* remote = VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
  if (remote) {
    DWORD_PTR result = 0;
    std::vector<char> local(4096, '\0');
    SIZE_T read = 0;
    if (SendMessageTimeoutA(bar, SB_GETTEXTA, static_cast<WPARAM>(part),
                            reinterpret_cast<LPARAM>(remote), SMTO_BLOCK, 3000, &result) &&
        LOWORD(result) < local.size() &&
        ReadProcessMemory(process, remote, local.data(), LOWORD(result), &read)) {
      text.assign(local.data(), read);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return text;
}

inline std::string Characters(int count) { return "<" + std::to_string(count) + " characters>"; }

inline Seen Read(HWND bar, int part, const std::string& want) {
  if (!emulation::Emulated()) return {TextThroughProcess(bar, part), want};
  if (part == 0) {
    // A status bar answers WM_GETTEXT with part 0's text.
    char text[1024] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(bar, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_BLOCK, 3000, &length)) {
      return {"<unreadable>", want};
    }
    return {text, want};
  }
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(bar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(part), 0, SMTO_BLOCK, 3000,
                           &result)) {
    return {"<unreadable>", Characters(0)};
  }
  const int wanted =
      MultiByteToWideChar(CP_ACP, 0, want.data(), static_cast<int>(want.size()), nullptr, 0);
  return {Characters(LOWORD(result)), Characters(wanted)};
}

}  // namespace remote_status
