// The desktop's Spotlight folders of the test's own system, made for one
// test and removed with everything in them when it ends: the downloaded
// pictures' folder below the local application-data folder the system
// reports, and the shipped pictures' folder below the Windows folder. Under
// Wine both are real folders of the prefix.
#pragma once

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/win/temp_folder.h"

class SpotlightFolders {
 public:
  SpotlightFolders() {
    PWSTR wide = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &wide))) {
      char local[MAX_PATH] = {};
      WideCharToMultiByte(CP_ACP, 0, wide, -1, local, MAX_PATH, nullptr, nullptr);
      localPackage_ = std::string(local) + "\\Packages\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy";
    }
    CoTaskMemFree(wide);
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    shippedPackage_ =
        std::string(windows) + "\\SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy";
    Remove();
    MakeFolders(iris());
    MakeFolders(shipped());
  }
  ~SpotlightFolders() { Remove(); }
  SpotlightFolders(const SpotlightFolders&) = delete;
  SpotlightFolders& operator=(const SpotlightFolders&) = delete;

  // ...\IrisService and ...\DesktopSpotlight\Assets\Images, without a
  // closing backslash.
  std::string iris() const { return localPackage_ + "\\LocalCache\\Microsoft\\IrisService"; }
  std::string shipped() const { return shippedPackage_ + "\\DesktopSpotlight\\Assets\\Images"; }

  // Every folder of path that is missing.
  static bool MakeFolders(const std::string& path) {
    for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // A symbolic link at `link` to `target`, a folder's full path or "." (the
  // link's own folder), made by the host's ln: Wine reports such a link as a
  // reparse point, and cannot make one itself.
  static bool MakeLink(const std::string& target, const std::string& link) {
    const std::string unixLink = UnixPath(link);
    const std::string unixTarget = target == "." ? target : UnixPath(target);
    if (unixLink.empty() || unixTarget.empty()) return false;
    return RunHost("\\bin\\ln", "ln -sfn \"" + unixTarget + "\" \"" + unixLink + "\"") &&
           Await([&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
  }

 private:
  static std::string UnixPath(const std::string& path) {
    using Function = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<Function>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) return std::string();
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unixPath = toUnix(wide);
    if (unixPath == nullptr) return std::string();
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
  }

  // Starts a program of the host. Wine hands back no handle to wait on for
  // one, so the caller waits for what it does.
  static bool RunHost(const char* program, std::string commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const std::string path = std::string("Z:") + program;
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
      return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }

  template <typename Condition>
  static bool Await(Condition done) {
    for (int tries = 0; tries < 1000; ++tries) {
      if (done()) return true;
      Sleep(10);
    }
    return false;
  }

  // By the host's rm where there is one, which follows no link. The host's
  // programs take their arguments split as Windows splits a command line.
  void Remove() const {
    for (const std::string& package : {localPackage_, shippedPackage_}) {
      if (package.empty() || GetFileAttributesA(package.c_str()) == INVALID_FILE_ATTRIBUTES)
        continue;
      const std::string unixPath = UnixPath(package);
      if (!unixPath.empty() && RunHost("\\bin\\rm", "rm -rf \"" + unixPath + "\"")) {
        Await([&] { return GetFileAttributesA(package.c_str()) == INVALID_FILE_ATTRIBUTES; });
      } else {
        TempFolder::RemoveTree(package);
      }
    }
  }

  std::string localPackage_;
  std::string shippedPackage_;
};
