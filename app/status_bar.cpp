/*
 * Wraps a two-part status bar control. Create registers the bar class, makes the window and calls
 * SetLayout for its font and part edges; SetPartText then sets each part, keeping the text in
 * texts_, from which PartText answers without asking the control.
 */
#include "app/status_bar.h"

#include <commctrl.h>

namespace {

constexpr const char* kInitialTexts[StatusBar::kPartCount] = {"推送总数：", "推送日期："};
constexpr int kDrawingStyle = 0;  // sunken border

}  // namespace

bool StatusBar::Create(HWND parent, int id, HFONT font, const ControlPlace& place,
                       const int (&partEdges)[kPartCount]) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  // The status bar's window class must be registered through this before CreateWindowExA can make
  // a STATUSCLASSNAMEA window.
  InitCommonControlsEx(&controls);
  // Docked at the bottom: the bar takes the parent's width and its own height,
  // whatever place is given here.
  hwnd_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | CCS_BOTTOM | SBT_TOOLTIPS, place.x,
                          place.y, place.width, place.height, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleA(nullptr), nullptr);
  if (hwnd_ == nullptr) return false;
  // FALSE keeps the bar in its parts mode, so the two parts set by SB_SETPARTS are what it shows.
  SendMessageA(hwnd_, SB_SIMPLE, FALSE, 0);
  SendMessageA(hwnd_, SB_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
  SetLayout(font, partEdges);
  for (int i = 0; i < kPartCount; ++i) SetPartText(i, kInitialTexts[i]);
  return true;
}

void StatusBar::SetLayout(HFONT font, const int (&partEdges)[kPartCount]) {
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageA(hwnd_, SB_SETPARTS, kPartCount,
               reinterpret_cast<LPARAM>(static_cast<const int*>(partEdges)));
}

void StatusBar::SetPartText(int index, const Text& text) {
  if (index < 0 || index >= kPartCount) return;
  texts_[index] = text;
  // With kDrawingStyle 0 the OR leaves index as it is: part 1 sends wParam 1, which draws it with
  // the sunken border.
  SendMessageA(hwnd_, SB_SETTEXTA, static_cast<WPARAM>(index | kDrawingStyle),
               reinterpret_cast<LPARAM>(texts_[index].c_str()));
}

Text StatusBar::PartText(int index) const {
  if (index < 0 || index >= kPartCount) return Text();
  return texts_[index];
}
