// The user's choices, kept under HKEY_CURRENT_USER\Software\Verandel. Nothing
// else reads or writes that key.
#pragma once

// Whether the catalogue takes the desktop's Spotlight pictures too: the
// DWORD value DesktopSpotlight is 1. A missing value, any other value or
// type, and a key that cannot be read all mean off.
bool ReadDesktopSpotlight();

// Stores the choice (1 or 0), making the key where it is missing. False when
// it could not be stored, with the system's error code in *error.
bool WriteDesktopSpotlight(bool on, unsigned long* error);

// Whether the full-screen view shows the picture's story (its title and
// credit over the picture): the DWORD value ShowStory is 0 hides it. A
// missing value, any other value or type, and a key that cannot be read all
// mean shown.
bool ReadShowStory();

// Stores the choice (1 or 0), making the key where it is missing. False when
// it could not be stored, with the system's error code in *error.
bool WriteShowStory(bool shown, unsigned long* error);
