// What the in-process tests of the program's window share beyond the fixture
// catalogue: the window as start-up makes it, a user answering its message
// boxes, shaded pictures with dates of their own, and a lock-screen asset
// folder of the test's own that TMP leads to.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/settings_seam.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/win/app_test_support.h"
#include "tests/win/file_times.h"
#include "tests/win/temp_folder.h"

namespace app_test {

// The window over the globals as start-up makes them.
struct StartedWindow {
  explicit StartedWindow(const SettingsPlatform& settings = SettingsPlatform()) : window(settings) {
    CreateGlobals();
    window.set_quit_on_destroy(false);
    created = window.Create(GetModuleHandleA(nullptr));
  }
  ~StartedWindow() {
    if (window.hwnd() != nullptr) DestroyWindow(window.hwnd());
    Pump(nullptr);
    FreeGlobals();
  }
  StartedWindow(const StartedWindow&) = delete;
  StartedWindow& operator=(const StartedWindow&) = delete;
  MainWindow window;
  bool created = false;
};

// The caption and text of the message box `owner` shows while `act` runs,
// answered as a user would; empty when none shows.
template <typename Act>
std::pair<std::string, std::string> MessageWhile(HWND owner, Act act) {
  std::string caption, text;
  std::atomic<bool> done{false};
  std::thread user([&] {
    while (!done) {
      HWND box = FindWindowA("#32770", nullptr);
      if (box != nullptr && GetWindow(box, GW_OWNER) == owner) {
        caption = WindowText(box);
        text = WindowText(GetDlgItem(box, 0xFFFF));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(10);
    }
  });
  act();
  done = true;
  user.join();
  return {caption, text};
}

// A small JPEG whose bytes differ with shade.
inline std::vector<std::uint8_t> ShadedJpeg(int width, int height, int shade) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.quality = 60;
  return fixtures::EncodeJpeg(options, [shade](int x, int y, int c) {
    return static_cast<std::uint8_t>((x + y / 2 + c * 40 + shade * 29) & 0xFF);
  });
}

// The file written, last written at the start of that day of July 2024 (UTC).
inline bool PutDated(const std::string& path, const std::vector<std::uint8_t>& bytes, int day) {
  return PutFile(path, bytes) &&
         file_times::SetLastWrite(
             path, file_times::UtcTicks(2024, 7, static_cast<WORD>(day), 0, 0, 0, 0));
}

// TMP pointing into a folder of the test's own, whose lock-screen asset
// folder (empty) is the one the catalogue scans; TMP as it was afterwards.
struct AssetsInTmp {
  explicit AssetsInTmp(const char* tag) : root(tag) {
    char tmp[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
    savedTmp = tmp;
    assets = root.path();
    for (const char* part :
         {"\\Packages", "\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy", "\\LocalState",
          "\\Assets"}) {
      assets += part;
      CreateDirectoryA(assets.c_str(), nullptr);
    }
    CreateDirectoryA((root / "Temp").c_str(), nullptr);
    SetEnvironmentVariableA("TMP", (root / "Temp").c_str());
  }
  ~AssetsInTmp() { SetEnvironmentVariableA("TMP", savedTmp.empty() ? nullptr : savedTmp.c_str()); }
  AssetsInTmp(const AssetsInTmp&) = delete;
  AssetsInTmp& operator=(const AssetsInTmp&) = delete;
  TempFolder root;
  std::string assets;  // without a closing backslash
  std::string savedTmp;
};

}  // namespace app_test
