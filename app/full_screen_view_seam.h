// The monitor the full-screen view covers, asked through a call that a test
// can stand in for: a monitor whose work area leaves out a taskbar, which
// Wine never reports. Defaults to the real API.
#pragma once

#include <windows.h>

struct ViewPlatform {
  decltype(&::GetMonitorInfoA) GetMonitorInfoA = ::GetMonitorInfoA;
};
