// 状态条1: the two-part status bar along the bottom edge of the window.
#pragma once

#include <windows.h>

#include "app/window_layout.h"
#include "services/text.h"

class StatusBar {
 public:
  static constexpr int kPartCount = 2;

  // Creates the bar hidden as a child of parent, with its two parts (right
  // edges as the layout gives them) and their first texts.
  bool Create(HWND parent, int id, HFONT font, const ControlPlace& place,
              const int (&partEdges)[kPartCount]);
  // A new font and part edges, for another DPI; the texts stay. The parent
  // then sends WM_SIZE for the bar to dock again at its new height.
  void SetLayout(HFONT font, const int (&partEdges)[kPartCount]);
  HWND hwnd() const { return hwnd_; }

  // index is 0-based; an index outside the parts is ignored.
  void SetPartText(int index, const Text& text);
  Text PartText(int index) const;

 private:
  HWND hwnd_ = nullptr;
  Text texts_[kPartCount];
};
