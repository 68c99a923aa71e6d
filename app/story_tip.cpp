#include "app/story_tip.h"

#include <commctrl.h>

#include "services/text_convert.h"

namespace {

// The widest line of the tooltip at 96 DPI; a longer line wraps.
constexpr int kTipWidth = 420;

}  // namespace

std::wstring StoryTipText(const PictureStory* story) {
  if (story == nullptr) return std::wstring();
  std::wstring text;
  for (const std::string* part : {&story->title, &story->description, &story->credit}) {
    if (part->empty()) continue;
    if (!text.empty()) text += L"\r\n";
    text += WideFromUtf8(*part);
  }
  return text;
}

bool StoryTip::Create(HWND owner, HWND tool) {
  owner_ = owner;
  tool_ = tool;
  // Shown whether or not the window is active, and with '&' shown as it is.
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleA(nullptr),
                          nullptr);
  return hwnd_ != nullptr;
}

TOOLINFOW StoryTip::Tool() {
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  // The tooltip watches the box's mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(tool_);
  tool.lpszText = text_.data();
  return tool;
}

void StoryTip::SetText(const std::wstring& text) {
  if (hwnd_ == nullptr || (text == text_ && added_ == !text.empty())) return;
  text_ = text;
  TOOLINFOW tool = Tool();
  if (text_.empty()) {
    if (added_) SendMessageW(hwnd_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    added_ = false;
  } else if (added_) {
    SendMessageW(hwnd_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    added_ = SendMessageW(hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
  }
}

void StoryTip::SetFont(HFONT font, int dpi) {
  if (hwnd_ == nullptr) return;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // A maximum width lets the lines break at "\r\n", and wraps a long one.
  SendMessageW(hwnd_, TTM_SETMAXTIPWIDTH, 0, MulDiv(kTipWidth, dpi, 96));
}
