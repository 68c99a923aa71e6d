// The sign-in option: this program registered to run "/wallpaper newest" at
// every sign-in, as the value Verandel under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run. The rule
// that reads the value is portable; the registry is the Win32 edge
// (sign_in_win32.cpp), behind a seam (sign_in_seam.h).
#pragma once

#include <string>

// What the value named Verandel holds.
enum class SignInValue {
  Absent,     // no such value (or no Run key)
  Ours,       // our command, with this program's own path
  OursMoved,  // our command with another path: the program was moved since
  Foreign,    // text that is not our command: another program's
  OtherType,  // a value that is no plain text
};

// The command registered: the program's full path in quotes, then the
// switch and the choice.
std::wstring SignInCommand(const std::wstring& programPath);

// What a value of the Run key says: isText tells a REG_SZ value; the path
// compares without regard to letter case, as Windows names files.
SignInValue ClassifySignInValue(bool present, bool isText, const std::wstring& value,
                                const std::wstring& programPath);

#ifdef _WIN32
// The value as the registry holds it now, for this program's own path.
SignInValue ReadSignIn();
// Registers this program's command, over whatever the value held: only ever
// on the user's own choice. False with the system's error code in *error.
bool RegisterSignIn(unsigned long* error);
// Removes the value, only where it is this program's own command (any
// other value is left as it is); true where none of ours is left. False
// with the system's error code in *error.
bool UnregisterSignIn(unsigned long* error);
#endif
