// The tooltip of 图片框1: the story of the picture on show, in wide text, so
// that a title code page 936 cannot spell shows as it was written. With no
// story the box has no tooltip at all.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "services/story.h"

// The tooltip's text: the title on the first line, then the description,
// then the credit, each on its own line; a part with no text leaves no line.
// Empty for no story and for a story with none of the three.
std::wstring StoryTipText(const PictureStory* story);

class StoryTip {
 public:
  StoryTip() = default;
  StoryTip(const StoryTip&) = delete;
  StoryTip& operator=(const StoryTip&) = delete;

  // Makes the tooltip of tool, a child of owner; it shows no text yet. The
  // tooltip is owned by owner and goes with it.
  bool Create(HWND owner, HWND tool);
  HWND hwnd() const { return hwnd_; }

  // The text shown on hovering over the tool; the empty text, no tooltip.
  void SetText(const std::wstring& text);
  const std::wstring& text() const { return text_; }
  // The font of the window, and the widest line for its DPI.
  void SetFont(HFONT font, int dpi);

 private:
  TOOLINFOW Tool();

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HWND tool_ = nullptr;
  bool added_ = false;
  // The tooltip reads the text where the tool points at it.
  std::wstring text_;
};
