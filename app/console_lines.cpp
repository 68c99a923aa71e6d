/*
 * ConsoleLines chooses its output once, on construction. It uses the inherited standard output
 * when it is a known file type; otherwise it attaches to the parent's console and opens CONOUT$.
 * Line writes to that handle, and only a handle opened here is closed.
 */
#include "app/console_lines.h"

#include "services/text_convert.h"

ConsoleLines::ConsoleLines() {
  HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE &&
      GetFileType(given) != FILE_TYPE_UNKNOWN) {
    out_ = given;
  } else if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    out_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle is owned only when CONOUT$ actually opened.
    owned_ = out_ != INVALID_HANDLE_VALUE;
  }
}

ConsoleLines::~ConsoleLines() {
  if (owned_) CloseHandle(out_);
}

void ConsoleLines::Line(const Text& text) const {
  if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE) return;
  const Text line = text + "\r\n";
  DWORD mode = 0;
  DWORD done = 0;
  // GetConsoleMode fails on files and pipes, which receive the Text bytes unchanged.
  if (GetConsoleMode(out_, &mode)) {
    // A console shows wide text whatever its code page.
    const std::wstring wide = WideFromText(line);
    WriteConsoleW(out_, wide.c_str(), static_cast<DWORD>(wide.size()), &done, nullptr);
  } else {
    WriteFile(out_, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
  }
}
