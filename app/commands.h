// The program's commands, each written once: its text in the system menu
// (with its shortcut's text), the key that runs it in the window and in the
// full-screen view, when it is enabled or checked, and what it does. The
// system menu, the window's keys and the view's keys all show this one
// table: a command is added as one row.
#pragma once

#include <windows.h>

#include <span>

class MainWindow;

// Where a command shows.
enum CommandPlace : unsigned {
  kInSystemMenu = 1u << 0,
  kInWindowKeys = 1u << 1,
  kInViewKeys = 1u << 2,
};

struct Command {
  // The system menu's id (below 0xF000, low four bits clear, as the system
  // leaves to programs); 0 for a separator or a command of keys alone.
  UINT id = 0;
  // The menu's text; nullptr for a separator.
  const char* text = nullptr;
  // The shortcut's text, written after a tab in the menu; nullptr for none.
  const char* shortcut = nullptr;
  // The key (a virtual key, 0 for none), and whether Ctrl goes with it. A
  // key with Shift or Alt held is never a command's.
  UINT key = 0;
  bool control = false;
  // Whether a key held down runs the command again; else a repeat is
  // swallowed, so that a question is asked once.
  bool repeats = false;
  unsigned places = 0;
  // When the command can be chosen, and when its item has a check mark;
  // nullptr for always, and for no check mark.
  bool (*enabled)(const MainWindow&) = nullptr;
  bool (*checked)(const MainWindow&) = nullptr;
  void (*run)(MainWindow&) = nullptr;
};

// Every command, in the system menu's order.
std::span<const Command> Commands();

// The command of a system-menu id (its low four bits ignored, as the
// system's own); nullptr for none.
const Command* CommandOfMenuId(UINT id);

// The command a key runs in a place, given whether Ctrl, Shift and Alt are
// held; nullptr for none.
const Command* CommandOfKey(UINT key, bool control, bool shift, bool alt, CommandPlace place);

// Appends the table's system-menu items to menu.
void AppendCommandItems(HMENU menu);

// Greys and checks every item of the table in menu as the window is now.
void UpdateCommandItems(HMENU menu, const MainWindow& window);

// A key message for place: runs the command of its key where it is enabled
// and the key is not a held-down repeat of a command that does not repeat.
// True when the key is a command's (run or swallowed).
bool RunCommandKey(MainWindow& window, UINT key, LPARAM lparam, CommandPlace place);
