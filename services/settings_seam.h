// The registry calls of the settings, gathered so that a test can stand in
// for one of them (a key that will not open, a value that cannot be
// written). Every member defaults to the real API.
#pragma once

#include <windows.h>

#include "services/settings.h"

struct SettingsPlatform {
  decltype(&::RegOpenKeyExA) RegOpenKeyExA = ::RegOpenKeyExA;
  decltype(&::RegCreateKeyExA) RegCreateKeyExA = ::RegCreateKeyExA;
  decltype(&::RegQueryValueExA) RegQueryValueExA = ::RegQueryValueExA;
  decltype(&::RegSetValueExA) RegSetValueExA = ::RegSetValueExA;
  decltype(&::RegCloseKey) RegCloseKey = ::RegCloseKey;
};

// The key and value the settings use.
inline constexpr const char* kSettingsKey = "Software\\Verandel";
inline constexpr const char* kDesktopSpotlightValue = "DesktopSpotlight";
inline constexpr const char* kShowStoryValue = "ShowStory";
inline constexpr const char* kKeepFolderValue = "KeepFolder";
inline constexpr const char* kIncludeKeptValue = "IncludeKept";
inline constexpr const char* kKeepAtStartValue = "KeepAtStart";
inline constexpr const char* kGalleryPlaceValue = "GalleryPlace";
inline constexpr const char* kFavouritesValue = "Favourites";

bool ReadDesktopSpotlight(const SettingsPlatform& api);
bool WriteDesktopSpotlight(const SettingsPlatform& api, bool on, unsigned long* error);
bool ReadShowStory(const SettingsPlatform& api);
bool WriteShowStory(const SettingsPlatform& api, bool shown, unsigned long* error);
std::optional<Text> ReadKeepFolder(const SettingsPlatform& api);
bool WriteKeepFolder(const SettingsPlatform& api, const Text& folder, unsigned long* error);
bool ReadIncludeKept(const SettingsPlatform& api);
bool WriteIncludeKept(const SettingsPlatform& api, bool on, unsigned long* error);
bool ReadKeepAtStart(const SettingsPlatform& api);
bool WriteKeepAtStart(const SettingsPlatform& api, bool on, unsigned long* error);
std::vector<std::uint8_t> ReadFavourites(const SettingsPlatform& api);
bool WriteFavourites(const SettingsPlatform& api, const std::vector<std::uint8_t>& bytes,
                     unsigned long* error);
