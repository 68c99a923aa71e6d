// 登录时更换桌面壁纸 in the window's system menu: checked only while the Run
// value is this program's own command at its present path; choosing it
// registers the command (over whatever was there, the user having checked
// it) or, where it is ours, removes it.
#include "tests/win/app_test_support.h"

#include <optional>
#include <string>

#include "services/sign_in.h"
#include "services/sign_in_seam.h"
#include "tests/support/doctest.h"

using namespace app_test;

namespace {

// Reads the Run value as a string; any failure (no value, wrong type, data larger than the buffer)
// gives nullopt.
std::optional<std::wstring> RunValue() {
  wchar_t data[2048] = {};
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

// nullopt deletes the value, so a row can stand for "absent"; a string is written with its NUL
// counted, e.g. 10 characters take (10+1)*2 = 22 bytes.
void SetRunValue(const std::optional<std::wstring>& value) {
  if (!value) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
    return;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, value->c_str(),
                  static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
}

// GetMenuState gives all bits set for a missing item, MF_CHECKED among them, so the item's
// existence is checked before this is trusted.
bool Checked(HWND window) {
  return (GetMenuState(GetSystemMenu(window, FALSE), MainWindow::kSignInWallpaperCommand,
                       MF_BYCOMMAND) &
          MF_CHECKED) != 0;
}

std::wstring OwnCommand() {
  wchar_t path[MAX_PATH] = {};
  // The returned length excludes the NUL, so the string holds exactly the path.
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return SignInCommand(std::wstring(path, length));
}

}  // namespace

TEST_CASE("TheItemIsCheckedForOurOwnCommandOnlyAndChoosingItFlipsIt") {
  // The user's own Run value, put back at the end since every row overwrites it.
  const std::optional<std::wstring> before = RunValue();
  const std::wstring other = LR"("C:\Other\Tool.exe" /start)";
  // The same program name at another path must not count as ours.
  const std::wstring moved = LR"("C:\Old place\Verandel.exe" /wallpaper newest)";
  struct Row {
    const char* what;
    std::optional<std::wstring> value;
    bool checked;
  } rows[] = {
      {"absent", std::nullopt, false},
      {"ours", OwnCommand(), true},
      {"ours, moved since", moved, false},
      {"someone else's", other, false},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    SetRunValue(row.value);
    // Created after the value is set, so its check mark reflects this row's value.
    RunningWindow running(ThreePictures());
    REQUIRE(running.created);
    HWND window = running.window.hwnd();
    CHECK_EQ(GetMenuState(GetSystemMenu(window, FALSE), MainWindow::kSignInWallpaperCommand,
                          MF_BYCOMMAND) != static_cast<UINT>(-1),
             true);
    CHECK_EQ(Checked(window), row.checked);
    // Chosen through the system menu's command.
    SendMessageA(window, WM_SYSCOMMAND, MainWindow::kSignInWallpaperCommand, 0);
    // Choosing a checked item removes the value; any other row, someone else's included, is
    // replaced by our command.
    if (row.checked) {
      CHECK_FALSE(RunValue().has_value());
      CHECK_FALSE(Checked(window));
    } else {
      CHECK(RunValue() == std::optional<std::wstring>(OwnCommand()));
      CHECK(Checked(window));
    }
  }
  SetRunValue(before);
}
