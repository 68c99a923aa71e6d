// The lock screen's folders of the test's own system, with the pictures'
// stories as Windows keeps them: the asset folder and, beside it,
// TargetedContentCache\v3\338387 with a file for each story, below the local
// application-data folder the system reports (under Wine, real folders of
// the prefix). Made for one test, removed with everything in them when it
// ends.
#pragma once

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win/temp_folder.h"

struct FixtureStory {
  // UTF-8, as Windows writes them.
  std::string title;
  std::string description;
  std::string credit;
};

class StoryFolders {
 public:
  StoryFolders() {
    PWSTR wide = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &wide))) {
      char local[MAX_PATH] = {};
      WideCharToMultiByte(CP_ACP, 0, wide, -1, local, MAX_PATH, nullptr, nullptr);
      local_ = local;
    }
    CoTaskMemFree(wide);
    package_ = local_ + "\\Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy";
    TempFolder::RemoveTree(package_);
    MakeFolders(assets());
    MakeFolders(cache());
    MakeFolders(temp());
  }
  ~StoryFolders() { TempFolder::RemoveTree(package_); }
  StoryFolders(const StoryFolders&) = delete;
  StoryFolders& operator=(const StoryFolders&) = delete;

  // ...\LocalState\Assets, and what TMP names for the program to find it.
  std::string assets() const { return package_ + "\\LocalState\\Assets"; }
  std::string temp() const { return local_ + "\\Temp"; }
  std::string cache() const { return package_ + "\\LocalState\\TargetedContentCache\\v3\\338387"; }

  // A picture of the asset folder, last written on day (of May 2024, UTC);
  // its full path.
  std::string AddPicture(const std::string& name, const std::vector<std::uint8_t>& bytes,
                         int day) const {
    const std::string path = assets() + "\\" + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    SYSTEMTIME fields = {};
    fields.wYear = 2024;
    fields.wMonth = 5;
    fields.wDay = static_cast<WORD>(day);
    fields.wHour = 12;
    FILETIME time;
    SystemTimeToFileTime(&fields, &time);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return path;
  }

  // The cache's file `file` telling the story of the picture at picturePath:
  // properties.landscapeImage.image names it, and an infoHotspot item holds
  // the texts.
  void AddStory(const std::string& file, const std::string& picturePath,
                const FixtureStory& story) const {
    const std::string json =
        "{\"properties\":{\"landscapeImage\":{\"image\":" + Quoted(Utf8(picturePath)) +
        "}},\"items\":[{\"properties\":{\"template\":{\"text\":\"hotspot\"}}},"
        "{\"properties\":{\"template\":{\"text\":\"infoHotspot\"},\"title\":{\"text\":" +
        Quoted(story.title) + "},\"description\":{\"text\":" + Quoted(story.description) +
        "},\"copyright\":{\"text\":" + Quoted(story.credit) + "}}}]}";
    PutFile(cache() + "\\" + file, std::vector<std::uint8_t>(json.begin(), json.end()));
  }

 private:
  static void MakeFolders(const std::string& path) {
    for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
  }

  // A text of the code page as UTF-8.
  static std::string Utf8(const std::string& text) {
    wchar_t wide[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, MAX_PATH * 2);
    char utf8[MAX_PATH * 6] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
  }

  // A JSON string of UTF-8 text.
  static std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }

  std::string local_;
  std::string package_;
};
