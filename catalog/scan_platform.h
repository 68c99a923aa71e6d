// What the scan asks of the system: the environment, whether a folder exists,
// a directory search, picture measurement and file dates; and for the
// desktop's Spotlight pictures, where the system keeps them. Start-up hands the
// catalogue the Windows platform (Win32ScanPlatform); a test hands in its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "services/date.h"
#include "services/listed_item.h"
#include "services/picture/readers.h"
#include "services/text.h"

// A directory search that is under way; it ends when the object goes.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // The following item, or false at the end.
  virtual bool Next(ListedItem* item) = 0;
};

// A file read whole for measuring; its bytes are held until it goes.
class PictureFile {
 public:
  virtual ~PictureFile() = default;
  // The bytes read; empty when the file could not be read.
  virtual Bytes bytes() const = 0;
  // The size of the picture in those bytes, as MeasurePicture gives it.
  virtual PictureSize Measure() const = 0;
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

  // The desktop's Spotlight folders are found from these two, and only when
  // the catalogue takes those pictures: the user's local application-data
  // folder as the system knows it, and the Windows folder; the empty text
  // where there is none. A platform without them has no desktop pictures.
  virtual Text LocalAppDataFolder() const { return Text(); }
  virtual Text WindowsFolder() const { return Text(); }
  // A search as FindFirst whose items also tell links and their dates, and
  // whose names are the items' own names in code page 936: one it cannot
  // spell comes with spelled false, never as a look-alike that would name
  // another file or none. A platform without it searches with FindFirst.
  virtual std::unique_ptr<DirectorySearch> FindFirstSpelled(const Text& pattern,
                                                            ListedItem* item) const {
    return FindFirst(pattern, item);
  }

  // The scan's workers call these several at once: the size of the
  // picture in a file (0 x 0 when there is none), and a file's date. Where
  // the picture could only be as high as it is wide or higher, the size may
  // be the one the file declares, unchecked: such a file is left out either
  // way.
  virtual PictureSize MeasurePicture(const Text& path) const = 0;
  virtual DateValue GetFileDate(const Text& path) const = 0;
  // The file read ahead of its measurement (never nullptr), so that the scan
  // can tell from its header what measuring it will hold before it starts.
  // A platform without it reads nothing ahead: the file is measured by
  // MeasurePicture.
  virtual std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const;
  // How many files are measured at once; 1 measures them one after another
  // on the calling thread.
  virtual int MeasuringThreads() const = 0;
  // A number made from a file's bytes: files with the same bytes have the
  // same one; nothing where the file cannot be read. And whether two files
  // hold the same bytes; false where either cannot be read. A platform
  // without them reads the files as ReadPictureFile does. A platform's own
  // Fingerprint gives FingerprintOfBytes of the file's bytes: the scan also
  // makes it from the bytes it reads ahead, and the unwanted list holds it.
  virtual std::optional<std::uint64_t> Fingerprint(const Text& path) const;
  virtual bool SameBytes(const Text& a, const Text& b) const;
  // The path in the form Windows keeps it: whole, and, where it names
  // something that is there, with each short (8.3) name in its long form;
  // the path as it is where it cannot be made whole, and on a platform
  // without it.
  virtual Text LongPath(const Text& path) const { return path; }
  // Called on each thread of the scan once it has read its last file: a
  // platform that keeps memory on that thread from one read to the next lets
  // it go.
  virtual void ReadingDone() const {}
};

// Whether path is folder or lies within it: ASCII letters compare without
// regard to case, as Windows compares names, double-byte characters as they
// are, and a closing backslash of either is no part of it. False for the
// empty folder text.
bool IsWithinFolder(const Text& path, const Text& folder);

// The fingerprint of a file's bytes, as ScanPlatform::Fingerprint makes it:
// nothing for no bytes.
std::optional<std::uint64_t> FingerprintOfBytes(Bytes bytes);

// What the scan's workers may hold at once, by the estimates it makes before
// each measurement: the files read, and what measuring each one takes
// (MeasuringMemory). A file that does not fit beside what the others hold
// waits until it does; one larger than the whole budget waits until nothing
// else is held and is then measured alone.
//
// The 32-bit program has 2 GiB of addresses, shared with its code, its
// libraries, the heaps and the window, and cut into pieces by them. It must
// find room for one measurement at the readers' limits (512 MiB of libjpeg
// coefficients) in any case; the budget keeps four workers together below
// that, so that what a file measures never rests on what the other workers
// happen to hold at the time, nor the program on a small allocation failing
// beside them. Four pictures of 3840 x 2160 (about 66 MiB each by the
// estimate) still fit side by side, and a folder of 1920 x 1080 ones never
// waits. The 64-bit program keeps the same budget: it decides when a file is
// measured, never what it measures.
inline constexpr std::uint64_t kMeasuringBudget = std::uint64_t{384} << 20;

// No environment, no folder, and every search finds nothing: the platform of
// a catalogue made without one.
const ScanPlatform& NoScanPlatform();

// The real calls: the process environment, the program's one folder listing
// (FolderSearch), MeasurePictureFileForScan and GetFileDate, as many workers as the machine has
// cores (at most four). Only the Windows library has it.
const ScanPlatform& Win32ScanPlatform();

// The folder below the local application-data folder where the lock-screen
// pictures are kept.
inline constexpr const char* kAssetTail =
    "Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets";
// Below the local application-data folder: the pictures Windows downloads for
// the desktop's Spotlight, in folders of their own down to kIrisServiceDepth
// folders deep.
inline constexpr const char* kIrisServiceTail =
    "Packages\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\LocalCache\\Microsoft\\IrisService";
inline constexpr int kIrisServiceDepth = 4;
// Below the Windows folder: the desktop's Spotlight pictures Windows ships.
inline constexpr const char* kShippedSpotlightTail =
    "SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\DesktopSpotlight\\Assets\\Images";
// name and path of the entry that stands in when no picture is found.
inline constexpr const char* kNoPushFound = "未搜索到推送";
