// What the scan asks of the system: the environment, whether a folder exists,
// a directory search, picture measurement and file dates. Start-up hands the
// catalogue the Windows platform (Win32ScanPlatform); a test hands in its own.
#pragma once

#include <memory>

#include "services/date.h"
#include "services/picture/readers.h"
#include "services/text.h"

// One item of a directory search.
struct ListedItem {
  Text name;
  bool isDirectory = false;
};

// A directory search that is under way; it ends when the object goes.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // The following item, or false at the end.
  virtual bool Next(ListedItem* item) = 0;
};

class ScanPlatform {
 public:
  virtual ~ScanPlatform() = default;

  virtual Text GetEnvironmentText(const Text& name) const = 0;
  virtual bool FolderExists(const Text& folder) const = 0;
  // A search over pattern with its first item in *item, or nullptr when
  // nothing is found.
  virtual std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern,
                                                     ListedItem* item) const = 0;

  // The scan's workers call these two, several at once: the size of the
  // picture in a file (0 x 0 when there is none), and a file's date. Where
  // the picture could only be as high as it is wide or higher, the size may
  // be the one the file declares, unchecked: such a file is left out either
  // way.
  virtual PictureSize MeasurePicture(const Text& path) const = 0;
  virtual DateValue GetFileDate(const Text& path) const = 0;
  // How many files are measured at once; 1 measures them one after another
  // on the calling thread.
  virtual int MeasuringThreads() const = 0;
};

// No environment, no folder, and every search finds nothing: the platform of
// a catalogue made without one.
const ScanPlatform& NoScanPlatform();

// The real calls: the process environment, FindFirstFileA and FindNextFileA,
// MeasurePictureFileForScan and GetFileDate, as many workers as the machine has
// cores (at most four). Only the Windows library has it.
const ScanPlatform& Win32ScanPlatform();

// The folder below the local application-data folder where the lock-screen
// pictures are kept.
inline constexpr const char* kAssetTail =
    "Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets";
// name and path of the entry that stands in when no picture is found.
inline constexpr const char* kNoPushFound = "未搜索到推送";
