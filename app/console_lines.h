// The lines a command run without a window ("/saveall", "/wallpaper")
// writes: to the output the caller handed over (a file, a pipe), or else to
// the console of the process that started it; nowhere under a scheduled
// task.
#pragma once

#include <windows.h>

#include "services/text.h"

class ConsoleLines {
 public:
  ConsoleLines();
  ~ConsoleLines();
  ConsoleLines(const ConsoleLines&) = delete;
  ConsoleLines& operator=(const ConsoleLines&) = delete;

  // One line, ended by CR LF.
  void Line(const Text& text) const;

 private:
  HANDLE out_ = nullptr;
  bool owned_ = false;
};
