// Measures the program's costs for tools/bench; nothing fails on a figure.
//
//   verandel_bench scan FOLDER RUNS
//     The scan as start-up runs it (a catalogue filled from FOLDER), first with
//     one measuring thread (scan_serial_ms), then with the machine's
//     (scan_ms), beside two baselines over the same files: L reads each file
//     and takes the size from its header alone, D reads each file and decodes
//     it fully once. The peak working set is read after each kind of scan.
//   verandel_bench keep FOLDER WORK RUNS
//     Keeping every picture of the catalogue made from FOLDER in an empty
//     folder under WORK (keep_ms: the names, the look at the folder, a
//     read and a safe whole-file write a picture), beside a baseline that
//     copies the same files into another empty folder with CopyFileA
//     (copy_ms). The scan is done once, before either is timed.
//   verandel_bench desktop FOLDER RUNS
//     The scan with the desktop's Spotlight pictures taken in (scan_desktop_ms):
//     the lock-screen pictures of FOLDER and those of the desktop folders the
//     system reports, also with one measuring thread (scan_desktop_serial_ms);
//     the same scan without them (scan_lock_only_ms); and
//     baseline L over every file the first one reads (baseline_L_all_ms).
//   verandel_bench collection FOLDER KEPT INDEX RUNS
//     The collection: the lock-screen pictures of FOLDER with the pictures
//     kept in KEPT taken in. Cold, without an index: the whole catalogue in
//     one scan (scan_collection_cold_ms); Windows' own first, the kept ones
//     left for later (scan_windows_first_ms), and those then measured and
//     joined in batches as the window joins them (kept_joined_ms); baseline L
//     over every file the scan reads (baseline_L_collection_ms). Warm, with
//     the index in the file INDEX filled by a first scan: the scan with the
//     collection (scan_collection_warm_ms) and without it
//     (scan_lock_warm_ms). The peak working set after the cold scans. Last,
//     the program's own index is filled as a start with the collection
//     fills it, so that the program's starts that follow are warm.
//   verandel_bench app EXE TMP RUNS PRESSES
//     The real program started RUNS times with TMP: process start to the main
//     window visible, and for PRESSES presses of 按钮2 the time from the press
//     to the changed picture on the screen; the program's peak working set.
//   verandel_bench wallpaper EXE TMP RUNS
//     "/wallpaper newest" with no window: the real program started RUNS
//     times with TMP and that command line, process start to its end
//     (wallpaper_newest_ms), each run followed by a start of the window,
//     process start to the main window visible (start_to_window_ms), for the
//     ratio of the two in the same run. The desktop's wallpaper is left as
//     the last run set it.
//   verandel_bench view EXE TMP PICTURE RUNS STEPS
//     The full-screen view of large pictures: the real program started RUNS
//     times with TMP: the time from a double-click on the picture box to the
//     picture painted over the screen (view_open_ms), and for STEPS presses
//     of Right in the view the time to the next picture painted
//     (view_step_ms); the program's peak working set. Before each start, the
//     baseline: PICTURE read and fully decoded in process three times
//     (decode_ms, as baseline D takes a file), each decoded picture then
//     resized to the screen's height as the view resizes it (resize_ms).
//   verandel_bench steps EXE TMP PICTURE RUNS PRESSES
//     Press to painted with the pictures either side made ready: the real
//     program started RUNS times with TMP; for PRESSES presses of 按钮2 each,
//     once the program is idle (its processor time stands still, so the
//     worker is done): the time from the press to the box's new picture
//     settled (window_prepared_ms); then two presses at once, the second
//     landing on a picture not made ready, timed from the presses to the
//     second picture settled (window_unprepared_ms). The same with Right in
//     the full-screen view (view_prepared_ms, view_unprepared_ms), then
//     Right, Right and Left at once in the view, timed to the last picture
//     settled (view_turn_back_ms), and the program's peak working set with
//     the view open. Before each start, one
//     full read and decode of PICTURE (decode_ms).
//   verandel_bench story EXE TMP_STORIES TMP_PLAIN RUNS HOVERS
//     The pictures' stories: the real program started RUNS times on each of
//     two local folders with the same pictures, TMP_STORIES with a story
//     file for each and TMP_PLAIN without, one start of each in turn:
//     process start to the main window visible (start_stories_ms,
//     start_plain_ms). With the stories, the time from the start to the
//     first tooltip over the picture (start_to_story_ms), then for HOVERS
//     hovers the time from the pointer coming to rest on the picture to the
//     tooltip on the screen, less the tooltip's own initial delay
//     (tooltip_after_hover_ms).
//   verandel_bench gallery EXE TMP RUNS KEYS
//     The gallery (浏览全部图片, Ctrl+F) over the pictures TMP finds: the real
//     program started twice a run, first with the thumbnails dropped from
//     the index, then with them there: process start to the main window
//     visible each time (gallery_start_plain_ms, gallery_start_thumbnails_ms);
//     the program's peak working set once idle (gallery_peak_own_mib). Cold:
//     the command to every visible tile painted (gallery_cold_ms), then the
//     list scrolled first tile to last a page at a time, and the peak
//     working set (gallery_peak_mib). Warm, after the restart: the command to
//     every visible tile painted (gallery_warm_restart_ms), and again after
//     Esc closed it (gallery_warm_ms); KEYS keystrokes in the search box (x
//     and Backspace in turn) to the list settled (gallery_key_ms), KEYS Page
//     Downs (gallery_page_down_ms) and KEYS Ends, each after Home
//     (gallery_end_ms). Every time is to the list's last change before it
//     stays the same; one capture of the list takes gallery_capture_ms.
//   verandel_bench favourite FOLDER KEPT WORK RUNS
//     Marking a favourite with a kept folder known: the newest picture of
//     FOLDER marked while KEPT holds the collection's kept pictures, as the
//     window marks it (its bytes read and fingerprinted, kept under its name
//     alone, the list written to the settings): favourite_ms; the same
//     picture kept as a one-picture 保存全部图片… keeps it, which looks at
//     the whole folder (favourite_keep_all_ms); and CopyFileA of the same
//     file into WORK (copy_one_ms). The copy it leaves in KEPT is removed
//     after each run, and the favourites are put back as they were.
//
// Every figure is printed as "name median min max" in milliseconds (memory
// in MiB), one a line, for the script to read.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_index.h"
#include "catalog/catalog_index_thumbnails.h"
#include "catalog/favourites.h"
#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/picture.h"
#include "services/picture/format.h"
#include "services/picture/readers.h"
#include "services/picture/scale.h"
#include "tests/e2e/driver.h"

namespace {

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Report(const char* name, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%s - - -\n", name);
    return;
  }
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  std::printf("%s %.2f %.2f %.2f\n", name, median, values.front(), values.back());
}

double PeakMiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

std::vector<Text> FilesIn(const Text& folder) {
  std::vector<Text> paths;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return paths;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      paths.push_back(folder + "\\" + fd.cFileName);
  } while (FindNextFileA(find, &fd));
  FindClose(find);
  return paths;
}

std::uint32_t Be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[1] << 8 | p[0]); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// The baseline's measurement: width and height from the header alone, no
// pixel decoded. Enough of JPEG, PNG, BMP and GIF for the folders we make.
bool HeaderSize(const ByteBuffer& buffer, std::uint32_t& width, std::uint32_t& height) {
  const std::uint8_t* p = buffer.data();
  const size_t n = static_cast<size_t>(buffer.size());
  if (n >= 24 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') {
    width = Be32(p + 16);
    height = Be32(p + 20);
    return true;
  }
  if (n >= 10 && p[0] == 'G' && p[1] == 'I' && p[2] == 'F') {
    width = Le16(p + 6);
    height = Le16(p + 8);
    return true;
  }
  if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    width = Le32(p + 18);
    height = Le32(p + 22);
    return true;
  }
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
    size_t i = 2;
    while (i + 9 < n) {
      if (p[i] != 0xFF) return false;
      const std::uint8_t marker = p[i + 1];
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        height = Be16(p + i + 5);
        width = Be16(p + i + 7);
        return true;
      }
      i += 2 + Be16(p + i + 2);
    }
  }
  return false;
}

// The real platform measuring on one thread only.
class SerialPlatform final : public ScanPlatform {
 public:
  Text GetEnvironmentText(const Text& name) const override {
    return real_.GetEnvironmentText(name);
  }
  bool FolderExists(const Text& folder) const override { return real_.FolderExists(folder); }
  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    return real_.FindFirst(pattern, item);
  }
  Text LocalAppDataFolder() const override { return real_.LocalAppDataFolder(); }
  Text WindowsFolder() const override { return real_.WindowsFolder(); }
  std::unique_ptr<DirectorySearch> FindFirstSpelled(const Text& pattern,
                                                    ListedItem* item) const override {
    return real_.FindFirstSpelled(pattern, item);
  }
  std::optional<std::uint64_t> Fingerprint(const Text& path) const override {
    return real_.Fingerprint(path);
  }
  bool SameBytes(const Text& a, const Text& b) const override { return real_.SameBytes(a, b); }
  PictureSize MeasurePicture(const Text& path) const override { return real_.MeasurePicture(path); }
  DateValue GetFileDate(const Text& path) const override { return real_.GetFileDate(path); }
  std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const override {
    return real_.ReadPictureFile(path);
  }
  int MeasuringThreads() const override { return 1; }

 private:
  const ScanPlatform& real_ = Win32ScanPlatform();
};

std::vector<double> TimeScans(const ScanPlatform& platform, const Text& folder, int runs,
                              std::int32_t* count, bool withDesktop = false) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    PushCatalog catalog(platform);
    catalog.set_with_desktop_pictures(withDesktop);
    Text text = folder;
    catalog.Scan(text);
    times.push_back(Now() - start);
    *count = catalog.Count();
  }
  return times;
}

int Scan(const Text& folder, int runs) {
  const std::vector<Text> files = FilesIn(folder);
  std::vector<double> header, decode;
  std::int32_t count = 0;
  const SerialPlatform serialPlatform;
  const std::vector<double> serial = TimeScans(serialPlatform, folder, runs, &count);
  const double serialPeak = PeakMiB(GetCurrentProcess());
  const std::vector<double> scan = TimeScans(Win32ScanPlatform(), folder, runs, &count);
  const double peak = PeakMiB(GetCurrentProcess());
  int landscape = 0;
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    landscape = 0;
    for (const Text& path : files) {
      ByteBuffer bytes = ReadWholeFile(path);
      std::uint32_t w = 0, h = 0;
      if (HeaderSize(bytes, w, h) && w > h) ++landscape;
    }
    header.push_back(Now() - start);
  }
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    for (const Text& path : files) {
      ByteBuffer bytes = ReadWholeFile(path);
      FreeDecodedPicture(DecodePicture(bytes.data(), bytes.size()));
    }
    decode.push_back(Now() - start);
  }
  // How many JPEG measurements the markers after the scan decided alone.
  int jpegs = 0, byMarkers = 0;
  for (const Text& path : files) {
    ByteBuffer bytes = ReadWholeFile(path);
    const Bytes view = bytes.bytes();
    if (DetectPictureFormat(view) != PictureFormat::Jpeg) continue;
    ++jpegs;
    JpegMeasurePath how = JpegMeasurePath::Decode;
    MeasureJpeg(view, {}, &how);
    if (how == JpegMeasurePath::Markers) ++byMarkers;
  }
  std::printf("files %zu\nentries %d\nheader_landscape %d\nthreads %d\n", files.size(), count,
              landscape, Win32ScanPlatform().MeasuringThreads());
  std::printf("jpegs %d\njpegs_by_markers %d\n", jpegs, byMarkers);
  Report("scan_serial_ms", serial);
  Report("scan_ms", scan);
  Report("baseline_L_ms", header);
  Report("baseline_D_ms", decode);
  std::printf("scan_serial_peak_working_set_mib %.1f\n", serialPeak);
  std::printf("scan_peak_working_set_mib %.1f\n", peak);
  return 0;
}

// The files of folder and of the folders below it, down to depth folders deep.
void AddFilesBelow(const Text& folder, int depth, std::vector<Text>* paths) {
  const std::vector<Text> here = FilesIn(folder);
  paths->insert(paths->end(), here.begin(), here.end());
  if (depth == 0) return;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const Text name = fd.cFileName;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
      AddFilesBelow(folder + "\\" + name, depth - 1, paths);
  } while (FindNextFileA(find, &fd));
  FindClose(find);
}

int Desktop(const Text& folder, int runs) {
  const ScanPlatform& platform = Win32ScanPlatform();
  std::vector<Text> files = FilesIn(folder);
  AddFilesBelow(platform.LocalAppDataFolder() + "\\" + kIrisServiceTail, kIrisServiceDepth, &files);
  AddFilesBelow(platform.WindowsFolder() + "\\" + kShippedSpotlightTail, 0, &files);
  std::int32_t withDesktop = 0, lockOnly = 0;
  const SerialPlatform serialPlatform;
  const std::vector<double> serial = TimeScans(serialPlatform, folder, runs, &withDesktop, true);
  const std::vector<double> desktop = TimeScans(platform, folder, runs, &withDesktop, true);
  const double peak = PeakMiB(GetCurrentProcess());
  const std::vector<double> lock = TimeScans(platform, folder, runs, &lockOnly, false);
  std::vector<double> header;
  int landscape = 0;
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    landscape = 0;
    for (const Text& path : files) {
      ByteBuffer bytes = ReadWholeFile(path);
      std::uint32_t w = 0, h = 0;
      if (HeaderSize(bytes, w, h) && w > h) ++landscape;
    }
    header.push_back(Now() - start);
  }
  std::printf("desktop_files %zu\ndesktop_entries %d\nlock_only_entries %d\nheader_landscape %d\n",
              files.size(), withDesktop, lockOnly, landscape);
  Report("scan_desktop_serial_ms", serial);
  Report("scan_desktop_ms", desktop);
  Report("scan_lock_only_ms", lock);
  Report("baseline_L_all_ms", header);
  std::printf("scan_desktop_peak_working_set_mib %.1f\n", peak);
  return 0;
}

int Collection(const Text& folder, const Text& kept, const std::string& index, int runs) {
  const ScanPlatform& platform = Win32ScanPlatform();
  std::vector<Text> files = FilesIn(folder);
  const std::vector<Text> keptFiles = FilesIn(kept);
  files.insert(files.end(), keptFiles.begin(), keptFiles.end());
  const auto scan = [&](bool withKept, bool later, FileIndex* with, std::int32_t* count,
                        std::shared_ptr<KeptWork>* work) {
    PushCatalog catalog(platform);
    catalog.set_kept_folder(withKept ? kept : Text());
    catalog.set_kept_later(later);
    catalog.set_index(with);
    Text text = folder;
    catalog.Scan(text);
    *count = catalog.Count();
    if (work != nullptr) *work = catalog.TakeKeptWork();
    if (with != nullptr) {
      const PushCatalog::IndexChanges changes = catalog.TakeIndexChanges();
      with->Store(changes.files, changes.gone);
    }
  };
  std::vector<double> cold, first, joined, warm, lockWarm, header;
  std::int32_t all = 0, windows = 0, joinedCount = 0, warmCount = 0, lockCount = 0;
  for (int r = 0; r < runs; ++r) {
    double start = Now();
    scan(true, false, nullptr, &all, nullptr);
    cold.push_back(Now() - start);

    start = Now();
    PushCatalog catalog(platform);
    catalog.set_kept_folder(kept);
    catalog.set_kept_later(true);
    Text text = folder;
    catalog.Scan(text);
    windows = catalog.Count();
    first.push_back(Now() - start);
    start = Now();
    if (std::shared_ptr<KeptWork> work = catalog.TakeKeptWork()) {
      while (MeasureSomeKept(*work, 64)) catalog.JoinKept(*work);
      catalog.JoinKept(*work);
    }
    joinedCount = catalog.Count();
    joined.push_back(Now() - start);
  }
  const double peak = PeakMiB(GetCurrentProcess());
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    for (const Text& path : files) {
      ByteBuffer bytes = ReadWholeFile(path);
      std::uint32_t w = 0, h = 0;
      HeaderSize(bytes, w, h);
    }
    header.push_back(Now() - start);
  }
  {
    DeleteFileA(index.c_str());
    CatalogIndex file(index, kCatalogIndexWait);
    scan(true, false, &file, &warmCount, nullptr);
    for (int r = 0; r < runs; ++r) {
      double start = Now();
      scan(true, true, &file, &warmCount, nullptr);
      warm.push_back(Now() - start);
      start = Now();
      scan(false, true, &file, &lockCount, nullptr);
      lockWarm.push_back(Now() - start);
    }
  }
  for (const char* tail : {"", "-wal", "-shm"}) DeleteFileA((index + tail).c_str());
  // The program's own index, filled as a start with the collection fills it:
  // the program's starts that follow are warm.
  if (std::unique_ptr<CatalogIndex> own = OpenCatalogIndex()) {
    std::int32_t ignored = 0;
    scan(true, false, own.get(), &ignored, nullptr);
  }
  std::printf("collection_files %zu\ncollection_entries %d\nwindows_first_entries %d\n",
              files.size(), all, windows);
  std::printf("joined_entries %d\nwarm_entries %d\nlock_warm_entries %d\n", joinedCount, warmCount,
              lockCount);
  Report("scan_collection_cold_ms", cold);
  Report("scan_windows_first_ms", first);
  Report("kept_joined_ms", joined);
  Report("baseline_L_collection_ms", header);
  Report("scan_collection_warm_ms", warm);
  Report("scan_lock_warm_ms", lockWarm);
  std::printf("collection_peak_working_set_mib %.1f\n", peak);
  return 0;
}

void RemoveFolder(const Text& folder) {
  for (const Text& path : FilesIn(folder)) DeleteFileA(path.c_str());
  RemoveDirectoryA(folder.c_str());
}

int Keep(const Text& folder, const Text& work, int runs) {
  PushCatalog catalog(Win32ScanPlatform());
  Text scanned = folder;
  catalog.Scan(scanned);
  const std::int32_t pictures = KeepablePictures(catalog);
  std::vector<double> keep, copy;
  CreateDirectoryA(work.c_str(), nullptr);
  for (int r = 0; r < runs; ++r) {
    const Text kept = work + "\\kept-" + std::to_string(r);
    const Text copied = work + "\\copied-" + std::to_string(r);
    RemoveFolder(kept);
    RemoveFolder(copied);
    CreateDirectoryA(kept.c_str(), nullptr);
    CreateDirectoryA(copied.c_str(), nullptr);

    double start = Now();
    const KeepReport report = KeepAllPictures(catalog, kept);
    keep.push_back(Now() - start);
    if (report.saved != pictures) std::printf("error kept %d of %d\n", report.saved, pictures);

    start = Now();
    for (std::int32_t p = 1; p <= catalog.Count(); ++p) {
      const PushEntry entry = catalog.EntryAt(p);
      if (IsPlaceholder(entry)) continue;
      CopyFileA(entry.path.c_str(), (copied + "\\" + entry.name).c_str(), TRUE);
    }
    copy.push_back(Now() - start);
    RemoveFolder(kept);
    RemoveFolder(copied);
  }
  std::printf("pictures %d\n", pictures);
  Report("keep_ms", keep);
  Report("copy_ms", copy);
  return 0;
}

int Favourite(const Text& folder, const Text& kept, const Text& work, int runs) {
  PushCatalog catalog(Win32ScanPlatform());
  Text scanned = folder;
  catalog.Scan(scanned);
  const PushEntry entry = catalog.EntryAt(catalog.Count());
  if (IsPlaceholder(entry)) {
    std::printf("error no picture in the folder\n");
    return 1;
  }
  const std::vector<FavouritePicture> before = FavouritesFromBytes(ReadFavourites());
  const std::size_t keptFiles = FilesIn(kept).size();
  CreateDirectoryA(work.c_str(), nullptr);
  // Takes away what a run added to the kept folder.
  const auto tidy = [&] {
    for (const Text& path : FilesIn(kept)) {
      if (path.find(KeptStemOf(entry)) != Text::npos) DeleteFileA(path.c_str());
    }
  };
  tidy();
  std::vector<double> mark, keepAll, copy;
  for (int r = 0; r < runs; ++r) {
    double start = Now();
    {
      const ByteBuffer bytes = ReadWholeFile(entry.path);
      const std::optional<FavouritePicture> picture = FavouriteOf(bytes.bytes());
      const KeepReport report = KeepOnePicture(entry, bytes.bytes(), kept, nullptr);
      std::vector<FavouritePicture> favourites = before;
      if (picture) SetFavourite(favourites, *picture, true);
      WriteFavourites(FavouritesToBytes(favourites), nullptr);
      mark.push_back(Now() - start);
      if (report.saved != 1) std::printf("error marking kept %d\n", report.saved);
    }
    tidy();

    start = Now();
    {
      PushCatalog one;
      one.Append(entry);
      const KeepReport report = KeepAllPictures(one, kept);
      keepAll.push_back(Now() - start);
      if (report.saved != 1) std::printf("error keeping kept %d\n", report.saved);
    }
    tidy();

    const Text copied = work + "\\copy-" + std::to_string(r);
    DeleteFileA(copied.c_str());
    start = Now();
    CopyFileA(entry.path.c_str(), copied.c_str(), TRUE);
    copy.push_back(Now() - start);
    DeleteFileA(copied.c_str());
  }
  WriteFavourites(FavouritesToBytes(before), nullptr);
  std::printf("kept_pictures %zu\n", keptFiles);
  Report("favourite_ms", mark);
  Report("favourite_keep_all_ms", keepAll);
  Report("copy_one_ms", copy);
  return 0;
}

int App(const std::string& exe, const std::string& tmp, int runs, int presses) {
  std::vector<double> visible, press;
  double peak = 0;
  for (int r = 0; r < runs; ++r) {
    e2e::Program app;
    const double start = Now();
    if (!app.Start(exe, tmp, tmp, 600000)) {
      std::printf("error the program did not show its window\n");
      return 1;
    }
    visible.push_back(Now() - start);
    HWND box = app.PictureBox();
    HWND previous = app.Button("取上一次推送");
    // Let the first paint land before the first press is timed.
    Sleep(300);
    for (int p = 0; p < presses && box && previous; ++p) {
      const e2e::Pixels before = e2e::CaptureClient(box);
      const double pressed = Now();
      PostMessageA(previous, BM_CLICK, 0, 0);
      if (e2e::WaitFor([&] { return !(e2e::CaptureClient(box) == before); }, 10000))
        press.push_back(Now() - pressed);
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(app.main(), &pid);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {
      peak = std::max(peak, PeakMiB(process));
      CloseHandle(process);
    }
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    app.WaitExit(10000);
  }
  Report("start_to_window_ms", visible);
  Report("press_to_painted_ms", press);
  std::printf("app_peak_working_set_mib %.1f\n", peak);
  return 0;
}

int Wallpaper(const std::string& exe, const std::string& tmp, int runs) {
  std::vector<double> command, visible;
  for (int r = 0; r < runs; ++r) {
    {
      e2e::Program task;
      const double start = Now();
      // No window comes: Start returns once the process has ended.
      if (task.Start(exe, tmp, tmp, 600000, "/wallpaper newest")) {
        std::printf("error the command showed a window\n");
        return 1;
      }
      command.push_back(Now() - start);
      if (task.WaitExit(10000) != 0) std::printf("error the wallpaper was not set\n");
    }
    e2e::Program app;
    const double start = Now();
    if (!app.Start(exe, tmp, tmp, 600000)) {
      std::printf("error the program did not show its window\n");
      return 1;
    }
    visible.push_back(Now() - start);
    // The window's own work after it shows (the index written) is no part
    // of the next run.
    Sleep(1500);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    app.WaitExit(10000);
  }
  Report("wallpaper_newest_ms", command);
  Report("start_to_window_ms", visible);
  return 0;
}

// A fingerprint of rows top to top + height of the window's client area, its
// full width.
std::uint64_t FingerprintRows(HWND window, int top, int height) {
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, top};
  ClientToScreen(window, &origin);
  const int width = client.right;
  std::vector<std::uint32_t> band(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(std::max(0, height)));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), band.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint32_t p : band) hash = (hash ^ p) * 1099511628211ull;
  return hash;
}

// A fingerprint of a band across the middle of the window, its full width
// and 32 rows high: reading the whole screen from the X server takes longer
// than the paint being timed.
std::uint64_t Fingerprint(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return FingerprintRows(window, client.bottom / 2 - 16, 32);
}

// Waits until the window's pixels have stayed the same for settleMs and
// differ from `before`; the time from `since` to the first capture that
// showed them, or -1 after 20 s.
double TimeToSettled(HWND window, double since, std::uint64_t before, std::uint64_t* settled) {
  constexpr double kSettleMs = 1000;
  std::vector<std::pair<double, std::uint64_t>> seen;
  const double end = since + 20000;
  while (Now() < end) {
    const std::uint64_t hash = Fingerprint(window);
    const double at = Now();
    if (seen.empty() || seen.back().second != hash) seen.push_back({at, hash});
    if (hash != before && at - seen.back().first >= kSettleMs) {
      *settled = hash;
      return seen.back().first - since;
    }
    Sleep(15);  // the program and the X server get the machine's cores
  }
  return -1;
}

HWND ViewOf(HWND main) {
  for (HWND hwnd : e2e::TopLevelWindows()) {
    if (e2e::ClassOf(hwnd) == "VerandelFullScreenView" && e2e::OwnerOf(hwnd) == main) return hwnd;
  }
  return nullptr;
}

int View(const std::string& exe, const std::string& tmp, const Text& picture, int runs, int steps) {
  std::vector<double> decode, resize, open, step;
  // Reads and decodes the picture (as baseline D does a file) a few times,
  // each decoded picture then resized as the view resizes it for the
  // screen's height; before each start of the program, so that both are
  // timed under the same load.
  auto decodes = [&](int count) {
    for (int d = 0; d < count; ++d) {
      const double start = Now();
      const ByteBuffer bytes = ReadWholeFile(picture);
      DecodedPicture* decoded = DecodePicture(bytes.data(), bytes.size());
      decode.push_back(Now() - start);
      if (decoded == nullptr) return false;
      const int height = GetSystemMetrics(SM_CYSCREEN);
      const int width = MulDiv(decoded->width, height, decoded->height);
      const double resizing = Now();
      if (ResizeImage(decoded->image, width, height).has_value())
        resize.push_back(Now() - resizing);
      FreeDecodedPicture(decoded);
    }
    return true;
  };
  double peak = 0;
  for (int r = 0; r < runs; ++r) {
    if (!decodes(3)) {
      std::printf("error %s does not decode\n", picture.c_str());
      return 1;
    }
    e2e::Program app;
    if (!app.Start(exe, tmp, tmp, 600000)) {
      std::printf("error the program did not show its window\n");
      return 1;
    }
    HWND box = app.PictureBox();
    Sleep(1500);  // the window's first paint lands before the double-click
    std::uint64_t shown = 0;
    const double clicked = Now();
    PostMessageA(box, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    HWND view = nullptr;
    e2e::WaitFor([&] { return (view = ViewOf(app.main())) != nullptr; }, 10000);
    const double opened = view ? TimeToSettled(view, clicked, 0, &shown) : -1;
    if (opened >= 0) open.push_back(opened);
    for (int s = 0; s < steps && view; ++s) {
      const double pressed = Now();
      PostMessageA(view, WM_KEYDOWN, VK_RIGHT, 1);
      const double stepped = TimeToSettled(view, pressed, shown, &shown);
      if (stepped >= 0) step.push_back(stepped);
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(app.main(), &pid);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {
      peak = std::max(peak, PeakMiB(process));
      CloseHandle(process);
    }
    if (view) PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    app.WaitExit(10000);
  }
  Report("decode_ms", decode);
  Report("resize_ms", resize);
  Report("view_open_ms", open);
  Report("view_step_ms", step);
  std::printf("view_peak_working_set_mib %.1f\n", peak);
  return 0;
}

// Waits until the process has used under `busyMs` of processor time in
// `quietMs` (at most `limitMs` in all): its workers have nothing left to do.
void WaitStill(HANDLE process, DWORD quietMs, double busyMs, double limitMs) {
  auto busy = [&] {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0ull;
    auto value = [](const FILETIME& t) {
      return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
  };
  const double end = Now() + limitMs;
  unsigned long long last = busy();
  while (Now() < end) {
    Sleep(quietMs);
    const unsigned long long now = busy();
    if (static_cast<double>(now - last) < busyMs * 10000) return;  // 100 ns units
    last = now;
  }
}

// Still for 200 ms (at most 20 s): the worker has nothing left to do.
void WaitIdle(HANDLE process) { WaitStill(process, 200, 2, 20000); }

// As TimeToSettled, sampled as often as the capture allows, each sample
// taken by capture.
double TimeToSettledFine(HWND window, double since, std::uint64_t before, std::uint64_t* settled,
                         std::uint64_t (*capture)(HWND) = Fingerprint) {
  constexpr double kSettleMs = 800;
  double changedAt = -1;
  std::uint64_t last = before;
  const double end = since + 20000;
  while (Now() < end) {
    const std::uint64_t hash = capture(window);
    const double at = Now();
    if (hash != last) {
      last = hash;
      changedAt = at;
    }
    if (hash != before && changedAt >= 0 && at - changedAt >= kSettleMs) {
      *settled = hash;
      return changedAt - since;
    }
    Sleep(1);
  }
  return -1;
}

int Steps(const std::string& exe, const std::string& tmp, const Text& picture, int runs,
          int presses) {
  std::vector<double> decode, windowPrepared, windowUnprepared, viewPrepared, viewUnprepared,
      viewTurnBack;
  double peak = 0;
  for (int r = 0; r < runs; ++r) {
    {
      const double start = Now();
      const ByteBuffer bytes = ReadWholeFile(picture);
      FreeDecodedPicture(DecodePicture(bytes.data(), bytes.size()));
      decode.push_back(Now() - start);
    }
    e2e::Program app;
    if (!app.Start(exe, tmp, tmp, 600000)) {
      std::printf("error the program did not show its window\n");
      return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(app.main(), &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    HWND box = app.PictureBox();
    HWND previous = app.Button("取上一次推送");
    // Presses at once to `window` (a button, or the view with a key for
    // each of `keys`) once the program is idle; the time to the last picture
    // settled.
    auto press = [&](HWND target, HWND shown, const std::vector<WPARAM>& keys,
                     std::vector<double>& into) {
      WaitIdle(process);
      std::uint64_t now = Fingerprint(shown);
      const double pressed = Now();
      for (const WPARAM key : keys) {
        if (target == previous) {
          PostMessageA(target, BM_CLICK, 0, 0);
        } else {
          PostMessageA(target, WM_KEYDOWN, key, 1);
        }
      }
      const double took = TimeToSettledFine(shown, pressed, now, &now);
      if (took >= 0) into.push_back(took);
    };
    auto time = [&](HWND target, HWND shown, int count, std::vector<double>& into) {
      press(target, shown, std::vector<WPARAM>(static_cast<std::size_t>(count), VK_RIGHT), into);
    };
    for (int p = 0; p < presses && box && previous; ++p) time(previous, box, 1, windowPrepared);
    for (int p = 0; p < presses && box && previous; ++p) time(previous, box, 2, windowUnprepared);
    WaitIdle(process);
    PostMessageA(box, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    HWND view = nullptr;
    e2e::WaitFor([&] { return (view = ViewOf(app.main())) != nullptr; }, 10000);
    for (int p = 0; p < presses && view; ++p) time(view, view, 1, viewPrepared);
    for (int p = 0; p < presses && view; ++p) time(view, view, 2, viewUnprepared);
    // One step too far and back: the second lands on a picture not made
    // ready, the third on the one the first step reached.
    for (int p = 0; p < presses && view; ++p)
      press(view, view, {VK_RIGHT, VK_RIGHT, VK_LEFT}, viewTurnBack);
    if (process != nullptr) {
      peak = std::max(peak, PeakMiB(process));
      CloseHandle(process);
    }
    if (view) PostMessageA(view, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    app.WaitExit(10000);
  }
  Report("decode_ms", decode);
  Report("window_prepared_ms", windowPrepared);
  Report("window_unprepared_ms", windowUnprepared);
  Report("view_prepared_ms", viewPrepared);
  Report("view_unprepared_ms", viewUnprepared);
  Report("view_turn_back_ms", viewTurnBack);
  std::printf("steps_peak_working_set_mib %.1f\n", peak);
  return 0;
}

// A visible tooltip of the process that owns main; nullptr for none.
HWND VisibleTip(HWND main) {
  DWORD program = 0;
  GetWindowThreadProcessId(main, &program);
  for (HWND hwnd : e2e::TopLevelWindows()) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == program && e2e::ClassOf(hwnd) == "tooltips_class32" && IsWindowVisible(hwnd))
      return hwnd;
  }
  return nullptr;
}

// Moves the pointer off the window, then onto the middle of box; the time it
// came to rest there.
double HoverOver(HWND box) {
  RECT r;
  GetWindowRect(box, &r);
  SetCursorPos(0, 0);
  Sleep(300);  // the tooltip hides, and the pointer is off the box
  const double at = Now();
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return at;
}

int Story(const std::string& exe, const std::string& withStories, const std::string& plain,
          int runs, int hovers) {
  std::vector<double> startStories, startPlain, toStory, afterHover;
  for (int r = 0; r < runs; ++r) {
    for (const bool stories : {false, true}) {
      e2e::Program app;
      const std::string& tmp = stories ? withStories : plain;
      const double start = Now();
      if (!app.Start(exe, tmp, tmp, 600000)) {
        std::printf("error the program did not show its window\n");
        return 1;
      }
      (stories ? startStories : startPlain).push_back(Now() - start);
      HWND box = app.PictureBox();
      if (stories && box != nullptr) {
        // The first tooltip: the stories are read and the picture has one.
        HWND tip = nullptr;
        const double end = Now() + 20000;
        while (tip == nullptr && Now() < end) {
          HoverOver(box);
          e2e::WaitFor([&] { return (tip = VisibleTip(app.main())) != nullptr; }, 1500);
        }
        if (tip != nullptr) toStory.push_back(Now() - start);
        const double initial =
            tip != nullptr
                ? static_cast<double>(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0))
                : 0;
        for (int h = 0; h < hovers && tip != nullptr; ++h) {
          const double rested = HoverOver(box);
          HWND shown = nullptr;
          if (e2e::WaitFor([&] { return (shown = VisibleTip(app.main())) != nullptr; }, 5000))
            afterHover.push_back(Now() - rested - initial);
        }
        SetCursorPos(0, 0);
      }
      PostMessageA(app.main(), WM_CLOSE, 0, 0);
      app.WaitExit(10000);
    }
  }
  Report("start_stories_ms", startStories);
  Report("start_plain_ms", startPlain);
  Report("start_to_story_ms", toStory);
  Report("tooltip_after_hover_ms", afterHover);
  return 0;
}

// ---- The gallery ----------------------------------------------------------

HWND GalleryOf(HWND main) {
  for (HWND hwnd : e2e::TopLevelWindows()) {
    if (e2e::ClassOf(hwnd) == "VerandelGallery" && e2e::OwnerOf(hwnd) == main &&
        IsWindowVisible(hwnd))
      return hwnd;
  }
  return nullptr;
}

// A fingerprint of a thin band through the thumbnails of each row of tiles
// the list shows: every visible tile is seen, where a capture of the whole
// list takes longer than the paints timed.
std::uint64_t TileBands(HWND list) {
  const auto spacing = static_cast<DWORD>(SendMessageA(list, LVM_GETITEMSPACING, FALSE, 0));
  const int rowHeight = std::max(1, int{HIWORD(spacing)});
  RECT client = {};
  GetClientRect(list, &client);
  std::uint64_t hash = 0;
  for (int top = rowHeight / 3; top < client.bottom; top += rowHeight)
    hash = hash * 1099511628211ull ^ FingerprintRows(list, top, 4);
  return hash;
}

// Still for 60 ms (at most 10 s): quicker than WaitIdle, for the many
// pages of a scroll.
void WaitQuiet(HANDLE process) { WaitStill(process, 60, 1, 10000); }

// The program's thumbnails dropped: the next gallery makes them all.
void DropThumbnails() {
  if (const std::unique_ptr<ThumbnailStore> store = OpenThumbnailStore()) store->KeepOnly({});
}

int Gallery(const std::string& exe, const std::string& tmp, int runs, int keys) {
  std::vector<double> startPlain, startThumbs, cold, warmRestart, warm, keystroke, pageDown, end,
      peakOwn, peakGallery, capture;
  int visible = 0, found = -1, count = 0;
  for (int r = 0; r < runs; ++r) {
    for (const bool thumbnails : {false, true}) {
      if (!thumbnails) DropThumbnails();
      e2e::Program app;
      const double start = Now();
      if (!app.Start(exe, tmp, tmp, 600000)) {
        std::printf("error the program did not show its window\n");
        return 1;
      }
      (thumbnails ? startThumbs : startPlain).push_back(Now() - start);
      DWORD pid = 0;
      GetWindowThreadProcessId(app.main(), &pid);
      HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
      WaitIdle(process);
      if (!thumbnails) peakOwn.push_back(PeakMiB(process));
      // Ctrl+F's command; the time to every visible tile painted.
      auto open = [&](std::vector<double>& into) -> HWND {
        WaitIdle(process);
        const double asked = Now();
        PostMessageA(app.main(), WM_SYSCOMMAND, 0x01C0, 0);  // 浏览全部图片 (Ctrl+F)
        HWND gallery = nullptr;
        e2e::WaitFor([&] { return (gallery = GalleryOf(app.main())) != nullptr; }, 10000);
        HWND list = gallery ? FindWindowExA(gallery, nullptr, "SysListView32", nullptr) : nullptr;
        std::uint64_t shown = 0;
        const double took = list ? TimeToSettledFine(list, asked, 0, &shown, TileBands) : -1;
        if (took >= 0) into.push_back(took);
        return list;
      };
      // A key to the list or the search box; the time to the list settled.
      auto press = [&](HWND to, UINT message, WPARAM key, HWND list, std::vector<double>* into) {
        WaitIdle(process);
        std::uint64_t now = TileBands(list);
        const double pressed = Now();
        PostMessageA(to, message, key, 1);
        const double took = TimeToSettledFine(list, pressed, now, &now, TileBands);
        if (took >= 0 && into != nullptr) into->push_back(took);
      };
      if (!thumbnails) {
        HWND list = open(cold);
        if (list != nullptr) {
          // The tiles of the first screen, whole or in part: a large-icon
          // list counts all its tiles as a page.
          const auto spacing = static_cast<DWORD>(SendMessageA(list, LVM_GETITEMSPACING, FALSE, 0));
          RECT client = {};
          GetClientRect(list, &client);
          const int across =
              std::max(1, static_cast<int>(client.right) / std::max(1, int{LOWORD(spacing)}));
          const int down = (static_cast<int>(client.bottom) + HIWORD(spacing) - 1) /
                           std::max(1, int{HIWORD(spacing)});
          visible = across * std::max(1, down);
          const double captureStart = Now();
          for (int c = 0; c < 10; ++c) TileBands(list);
          capture.push_back((Now() - captureStart) / 10);
          count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
          // First tile to last, a page at a time, each page's thumbnails
          // made and kept in the index.
          const int pages = count / std::max(1, visible - across) + 2;
          for (int p = 0; p < pages; ++p) {
            PostMessageA(list, WM_KEYDOWN, VK_NEXT, 1);
            WaitQuiet(process);
          }
          WaitIdle(process);
        }
        if (process != nullptr) peakGallery.push_back(PeakMiB(process));
      } else {
        // Warm after the restart, then closed (Esc) and opened again.
        HWND list = open(warmRestart);
        HWND gallery = list ? GetParent(list) : nullptr;
        HWND search = gallery ? FindWindowExA(gallery, nullptr, "Edit", nullptr) : nullptr;
        if (search != nullptr) {
          PostMessageA(search, WM_KEYDOWN, VK_ESCAPE, 1);
          e2e::WaitFor([&] { return GalleryOf(app.main()) == nullptr; }, 10000);
          list = open(warm);
          gallery = list ? GetParent(list) : nullptr;
          search = gallery ? FindWindowExA(gallery, nullptr, "Edit", nullptr) : nullptr;
        }
        // Keystrokes: an x (half the pictures' titles have one), then
        // Backspace, in turn.
        for (int k = 0; k < keys && search && list; ++k) {
          press(search, WM_CHAR, k % 2 ? VK_BACK : 'x', list, &keystroke);
          if (k == 0) found = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        }
        if (keys % 2 && search && list) press(search, WM_CHAR, VK_BACK, list, nullptr);
        for (int k = 0; k < keys && list; ++k) press(list, WM_KEYDOWN, VK_NEXT, list, &pageDown);
        for (int k = 0; k < keys && list; ++k) {
          press(list, WM_KEYDOWN, VK_HOME, list, nullptr);
          press(list, WM_KEYDOWN, VK_END, list, &end);
        }
      }
      if (process != nullptr) CloseHandle(process);
      PostMessageA(app.main(), WM_CLOSE, 0, 0);
      app.WaitExit(10000);
    }
  }
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  std::printf(
      "gallery_tiles %d\ngallery_visible_tiles %d\ngallery_found_by_x %d\ngallery_cores %lu\n",
      count, visible, found, system.dwNumberOfProcessors);
  Report("gallery_start_plain_ms", startPlain);
  Report("gallery_start_thumbnails_ms", startThumbs);
  Report("gallery_cold_ms", cold);
  Report("gallery_warm_restart_ms", warmRestart);
  Report("gallery_warm_ms", warm);
  Report("gallery_key_ms", keystroke);
  Report("gallery_page_down_ms", pageDown);
  Report("gallery_end_ms", end);
  Report("gallery_capture_ms", capture);
  Report("gallery_peak_own_mib", peakOwn);
  Report("gallery_peak_mib", peakGallery);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "scan" && argc == 4) return Scan(argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "desktop" && argc == 4) return Desktop(argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "collection" && argc == 6)
    return Collection(argv[2], argv[3], argv[4], std::max(1, std::atoi(argv[5])));
  if (mode == "keep" && argc == 5) return Keep(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  if (mode == "favourite" && argc == 6)
    return Favourite(argv[2], argv[3], argv[4], std::max(1, std::atoi(argv[5])));
  if (mode == "app" && argc == 6)
    return App(argv[2], argv[3], std::max(1, std::atoi(argv[4])), std::max(0, std::atoi(argv[5])));
  if (mode == "wallpaper" && argc == 5)
    return Wallpaper(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  if (mode == "view" && argc == 7)
    return View(argv[2], argv[3], argv[4], std::max(1, std::atoi(argv[5])),
                std::max(0, std::atoi(argv[6])));
  if (mode == "steps" && argc == 7)
    return Steps(argv[2], argv[3], argv[4], std::max(1, std::atoi(argv[5])),
                 std::max(0, std::atoi(argv[6])));
  if (mode == "story" && argc == 7)
    return Story(argv[2], argv[3], argv[4], std::max(1, std::atoi(argv[5])),
                 std::max(0, std::atoi(argv[6])));
  if (mode == "gallery" && argc == 6)
    return Gallery(argv[2], argv[3], std::max(1, std::atoi(argv[4])),
                   std::max(0, std::atoi(argv[5])));
  std::fprintf(stderr,
               "usage: verandel_bench scan FOLDER RUNS\n"
               "       verandel_bench keep FOLDER WORK RUNS\n"
               "       verandel_bench desktop FOLDER RUNS\n"
               "       verandel_bench collection FOLDER KEPT INDEX RUNS\n"
               "       verandel_bench app EXE TMP RUNS PRESSES\n"
               "       verandel_bench wallpaper EXE TMP RUNS\n"
               "       verandel_bench view EXE TMP PICTURE RUNS STEPS\n"
               "       verandel_bench steps EXE TMP PICTURE RUNS PRESSES\n"
               "       verandel_bench story EXE TMP_STORIES TMP_PLAIN RUNS HOVERS\n"
               "       verandel_bench gallery EXE TMP RUNS KEYS\n"
               "       verandel_bench favourite FOLDER KEPT WORK RUNS\n");
  return 2;
}
