// The main window's layout: the figures are 96-DPI pixels, as the layout
// gives them; LayoutForDpi turns them into a window's pixels at its DPI. At 96
// DPI the result is the figures themselves.
#pragma once

#include <windows.h>

constexpr int kBaseDpi = 96;

struct ControlPlace {
  int x;
  int y;
  int width;
  int height;
};

struct WindowLayout {
  // Frame and title bar included.
  int outerWidth;
  int outerHeight;
  ControlPlace pictureBox;
  // 按钮1 … 按钮5.
  ControlPlace buttons[5];
  // Where the status bar is laid out; docked at the bottom, it takes the
  // client's width and its own height instead.
  ControlPlace statusBar;
  // The right edges of the status bar's parts; -1 reaches the bar's end.
  int statusPartEdges[2];
};

constexpr WindowLayout kLayout = {
    596,
    434,
    {8, 8, 576, 324},
    {{8, 336, 120, 32},
     {128, 336, 120, 32},
     {248, 336, 120, 32},
     {368, 336, 120, 32},
     {488, 336, 80, 32}},
    {0, 367, 608, 24},
    {100, -1},
};

// kLayout in the pixels of a window at dpi (MulDiv(figure, dpi, 96); -1 stays
// -1). A dpi of 0 or below is taken as 96.
WindowLayout LayoutForDpi(int dpi);

// The DPI of window (GetDpiForWindow where the system has it, Windows 10
// 1607 and later), else the system's (LOGPIXELSX of the screen).
int WindowDpi(HWND window);
// The system's DPI, for a window not yet created.
int SystemDpi();
