// Keeping every picture of a catalogue in a folder, against real files under
// the Windows temporary folder: what is already there, names taken, a write
// that never replaces, failures that do not stop the rest, and the local
// date of a real scan in the name (run at UTC+8, TZ=Asia/Shanghai).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/keep_pictures_seam.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "catalog/unwanted_set.h"
#include "services/files.h"
#include "services/files_seam.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

namespace {

using Content = std::vector<std::uint8_t>;

// Bytes that open as the format asks and differ by seed.
Content Picture(std::vector<std::uint8_t> head, unsigned seed, std::size_t size = 3000) {
  Content bytes = Pattern(size, seed);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}
const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0};
const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const std::vector<std::uint8_t> kBmp = {'B', 'M'};

DateValue On(int year, int month, int day, int hour, int minute, int second) {
  return DateFromFields(year, month, day, hour, minute, second).value();
}

PushEntry Entry(const std::string& folder, const std::string& name, DateValue date) {
  PushEntry entry;
  entry.name = name;
  entry.path = folder + "\\" + name;
  entry.width = 1920;
  entry.height = 1080;
  entry.date = date;
  return entry;
}

PushEntry Placeholder() {
  PushEntry entry;
  entry.name = entry.path = kNoPushFound;
  return entry;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A 4 x 2 24-bit BMP: the smallest landscape picture the scan keeps.
Content SmallBmp() {
  Content out = {'B', 'M'};
  auto le = [&](std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  le(54 + 32, 4);
  le(0, 4);
  le(54, 4);
  le(40, 4);
  le(4, 4);
  le(2, 4);
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(32, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  for (int i = 0; i < 32; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

}  // namespace

// Three pictures and a copy of one of them in the catalogue; in the target
// folder the first already kept by hand under a name of its own, another
// file under the second one's name, and the third's bytes in a subfolder,
// which is not searched. Each picture lands once, nothing is overwritten,
// and a second run finds everything there.
TEST_CASE("EveryPictureIsKeptOnceAndNoFileIsOverwritten") {
  TempFolder assets("assets"), target("target");
  const Content a = Picture(kJpeg, 1), b = Picture(kPng, 2), c = Picture(kBmp, 3, 5000);
  const Content unrelated = Picture(kJpeg, 9, 4000);
  CHECK(PutFile(assets / "aaaa1111aaaa1111", a));
  CHECK(PutFile(assets / "bbbb2222bbbb2222", b));
  CHECK(PutFile(assets / "cccc3333cccc3333", c));
  CHECK(PutFile(assets / "dddd4444dddd4444", b));  // the same picture pushed twice
  CHECK(PutFile(target / "mine.jpg", a));
  const std::string bName = "2024-04-15 120000 bbbb2222.png";
  CHECK(PutFile(target / bName, unrelated));
  CHECK(CreateDirectoryA((target / "sub").c_str(), nullptr));
  CHECK(PutFile(target / "sub\\copy.bmp", c));

  PushCatalog catalog;
  catalog.Append(Entry(assets.path(), "aaaa1111aaaa1111", On(2024, 3, 1, 6, 5, 0)));
  catalog.Append(Entry(assets.path(), "bbbb2222bbbb2222", On(2024, 4, 15, 12, 0, 0)));
  catalog.Append(Entry(assets.path(), "cccc3333cccc3333", On(2024, 5, 20, 23, 59, 59)));
  catalog.Append(Entry(assets.path(), "dddd4444dddd4444", On(2024, 6, 1, 0, 0, 0)));

  const KeepReport first = KeepAllPictures(catalog, target.path());
  CHECK_EQ(first.pictures, 4);
  CHECK_EQ(first.saved, 2);
  CHECK_EQ(first.alreadyThere, 2);
  CHECK(first.failures.empty());
  const std::string bKept = "2024-04-15 120000 bbbb2222 (2).png";
  const std::string cKept = "2024-05-20 235959 cccc3333.bmp";
  CHECK_EQ(Sorted(target.Names()), Sorted({"mine.jpg", bName, bKept, cKept, "sub"}));
  CHECK_EQ(FileBytes(target / bKept), b);
  CHECK_EQ(FileBytes(target / cKept), c);
  CHECK_EQ(FileBytes(target / bName), unrelated);
  CHECK_EQ(FileBytes(target / "mine.jpg"), a);

  // The folder path closed with a separator is the same folder.
  const KeepReport again = KeepAllPictures(catalog, target.path() + "\\");
  CHECK_EQ(again.saved, 0);
  CHECK_EQ(again.alreadyThere, 4);
  CHECK(again.failures.empty());
  CHECK_EQ(target.Names().size(), 5u);
}

TEST_CASE("ThePlaceholderAloneKeepsNothing") {
  TempFolder target("target");
  PushCatalog catalog;
  catalog.Append(Placeholder());
  const KeepReport report = KeepAllPictures(catalog, target.path());
  CHECK_EQ(report.pictures, 0);
  CHECK_EQ(report.saved + report.alreadyThere, 0);
  CHECK(report.failures.empty());
  CHECK(target.Names().empty());
}

namespace {

// The file calls as a test scripts them: writes and renames into names that
// hold `refusedPart` are refused, and a file is put under `takenName` just before
// the write gives the picture that name.
struct Script {
  std::string refusedPart = {};
  DWORD refusal = ERROR_ACCESS_DENIED;
  std::string takenName = {};
  Content takenBytes = {};
  bool noTemporaryFiles = false;  // the folder lets no file of the write's own be made
  // Further files put into the folder at the same moment, by full path.
  std::vector<std::pair<std::string, Content>> alsoTaken = {};
} g_script;

void TakeNameNow(LPCSTR name) {
  if (!g_script.takenName.empty() && std::string(name) == g_script.takenName) {
    PutFile(name, g_script.takenBytes);
    for (const auto& [path, bytes] : g_script.alsoTaken) PutFile(path, bytes);
    g_script.takenName.clear();
  }
}

HANDLE WINAPI ScriptedOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                           DWORD creation, DWORD attributes, HANDLE model) {
  const std::string path = name;
  const bool writing = (access & GENERIC_WRITE) != 0;
  if (writing && !g_script.refusedPart.empty() &&
      path.find(g_script.refusedPart) != std::string::npos) {
    SetLastError(g_script.refusal);
    return INVALID_HANDLE_VALUE;
  }
  if (writing && g_script.noTemporaryFiles && path.find("~vd") != std::string::npos) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (writing) TakeNameNow(name);
  return ::CreateFileA(name, access, share, security, creation, attributes, model);
}

BOOL WINAPI ScriptedMove(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!g_script.refusedPart.empty() &&
      std::string(to).find(g_script.refusedPart) != std::string::npos) {
    SetLastError(g_script.refusal);
    return FALSE;
  }
  TakeNameNow(to);
  return ::MoveFileExA(from, to, flags);
}

struct ScriptScope {
  FilePlatform api;
  explicit ScriptScope(Script script) {
    g_script = std::move(script);
    api.CreateFileA = ScriptedOpen;
    api.MoveFileExA = ScriptedMove;
  }
};

}  // namespace

// A write that never replaces: a file given the name while the write is under
// way (before its temporary file is renamed, or before the file is made in
// place where no temporary file may be made) stays as it is, and the picture
// takes the next name.
TEST_CASE("ANameTakenWhileTheWriteIsUnderWayIsNotOverwritten") {
  for (bool inPlace : {false, true}) {
    INFO((inPlace ? "written in place" : "through a temporary file"));
    TempFolder assets("assets"), target("target");
    const Content picture = Picture(kJpeg, 4), theirs = Picture(kJpeg, 5, 100);
    CHECK(PutFile(assets / "eeee5555eeee5555", picture));
    PushCatalog catalog;
    catalog.Append(Entry(assets.path(), "eeee5555eeee5555", On(2024, 7, 1, 10, 0, 0)));
    const std::string wanted = target / "2024-07-01 100000 eeee5555.jpg";
    ScriptScope scope({.takenName = wanted, .takenBytes = theirs, .noTemporaryFiles = inPlace});

    const KeepReport report = KeepAllPictures(scope.api, catalog, target.path());
    CHECK_EQ(report.saved, 1);
    CHECK(report.failures.empty());
    CHECK_EQ(FileBytes(wanted), theirs);
    CHECK_EQ(FileBytes(target / "2024-07-01 100000 eeee5555 (2).jpg"), picture);
    CHECK_EQ(target.Names().size(), 2u);

    // The write alone: the name taken is the outcome, and nothing is left.
    const std::string third = target / "third.jpg";
    ScriptScope again({.takenName = third, .takenBytes = theirs, .noTemporaryFiles = inPlace});
    const FileWriteOutcome outcome =
        WriteWholeFile(again.api, third, ByteBuffer::FromBytes(picture), ExistingFile::Keep);
    CHECK_FALSE(outcome.written);
    CHECK_EQ(outcome.error, static_cast<unsigned long>(ERROR_FILE_EXISTS));
    CHECK_EQ(FileBytes(third), theirs);
    CHECK_EQ(target.Names().size(), 3u);
  }
  // A name already taken when the write starts is not touched at all.
  TempFolder target("target");
  CHECK(PutFile(target / "old.jpg", {1, 2, 3}));
  const FileWriteOutcome outcome = WriteWholeFileWithOutcome(
      target / "old.jpg", ByteBuffer::FromBytes(Pattern(10)), ExistingFile::Keep);
  CHECK_FALSE(outcome.written);
  CHECK_EQ(outcome.error, static_cast<unsigned long>(ERROR_FILE_EXISTS));
  CHECK_EQ(FileBytes(target / "old.jpg"), Content{1, 2, 3});
  CHECK_EQ(target.Names().size(), 1u);
}

// When the name chosen is taken by the time the picture is written, the
// folder is looked at again before anything else is decided: another copy of
// the same picture that arrived meanwhile (a second run keeping the same
// pictures) means it is there already, under whatever name; other files that
// arrived meanwhile take their names out of the choice at once. Nothing is
// ever overwritten, through a temporary file or written in place.
TEST_CASE("ANameTakenMeanwhileSendsThePictureBackToAFreshLookAtTheFolder") {
  const Content picture = Picture(kJpeg, 10), theirs = Picture(kJpeg, 11, 200);
  const std::string stem = "2024-08-02 091500 abcd1234";
  struct Row {
    const char* what;
    Content intruder;                    // put under the name chosen, just before the write
    std::vector<std::string> alsoTaken;  // names given `theirs` at the same moment
    std::vector<std::string> alsoSame;   // names given the picture at the same moment
    int saved;
    int alreadyThere;
    std::string keptAs;  // the name that holds the picture afterwards
  };
  std::vector<std::string> batch;
  for (int n = 2; n <= 8; ++n) batch.push_back(stem + " (" + std::to_string(n) + ").jpg");
  const Row rows[] = {
      {"the same picture", picture, {}, {}, 0, 1, stem + ".jpg"},
      {"other bytes", theirs, {}, {}, 1, 0, stem + " (2).jpg"},
      {"other bytes, and the same picture under another name",
       theirs,
       {},
       {"copy.jpg"},
       0,
       1,
       "copy.jpg"},
      {"other bytes under the next seven names too", theirs, batch, {}, 1, 0, stem + " (9).jpg"},
  };
  for (const Row& row : rows) {
    for (bool inPlace : {false, true}) {
      INFO(row.what << (inPlace ? ", written in place" : ", through a temporary file"));
      TempFolder assets("assets"), target("target");
      CHECK(PutFile(assets / "abcd1234abcd1234", picture));
      PushCatalog catalog;
      catalog.Append(Entry(assets.path(), "abcd1234abcd1234", On(2024, 8, 2, 9, 15, 0)));
      Script script{.takenName = target / (stem + ".jpg"),
                    .takenBytes = row.intruder,
                    .noTemporaryFiles = inPlace};
      for (const std::string& name : row.alsoTaken)
        script.alsoTaken.push_back({target / name, theirs});
      for (const std::string& name : row.alsoSame)
        script.alsoTaken.push_back({target / name, picture});
      ScriptScope scope(std::move(script));

      const KeepReport report = KeepAllPictures(scope.api, catalog, target.path());
      CHECK_EQ(report.pictures, 1);
      CHECK_EQ(report.saved, row.saved);
      CHECK_EQ(report.alreadyThere, row.alreadyThere);
      CHECK(report.failures.empty());
      // Every file is the one its writer put there, and the picture is in
      // the folder exactly once.
      std::vector<std::string> expected = {stem + ".jpg"};
      expected.insert(expected.end(), row.alsoTaken.begin(), row.alsoTaken.end());
      expected.insert(expected.end(), row.alsoSame.begin(), row.alsoSame.end());
      if (row.saved == 1) expected.push_back(row.keptAs);
      CHECK_EQ(Sorted(target.Names()), Sorted(expected));
      CHECK_EQ(FileBytes(target / (stem + ".jpg")), row.intruder);
      for (const std::string& name : row.alsoTaken) CHECK_EQ(FileBytes(target / name), theirs);
      CHECK_EQ(FileBytes(target / row.keptAs), picture);
      int copies = 0;
      for (const std::string& name : target.Names())
        if (FileBytes(target / name) == picture) ++copies;
      CHECK_EQ(copies, 1);
    }
  }
}

// A picture that cannot be read, one whose file holds no picture any more and
// one whose write is refused are named with their errors; the others are
// kept all the same.
TEST_CASE("AFailedPictureIsReportedAndDoesNotStopTheOthers") {
  TempFolder assets("assets"), target("target");
  CHECK(PutFile(assets / "ok000001", Picture(kJpeg, 6)));
  CHECK(PutFile(assets / "text0002", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
  CHECK(PutFile(assets / "deny0003", Picture(kPng, 7)));
  CHECK(PutFile(assets / "ok000004", Picture(kBmp, 8)));
  PushCatalog catalog;
  catalog.Append(Entry(assets.path(), "gone0000", On(2024, 1, 1, 0, 0, 0)));
  for (const char* name : {"ok000001", "text0002", "deny0003", "ok000004"})
    catalog.Append(Entry(assets.path(), name, On(2024, 1, 2, 3, 4, 5)));

  ScriptScope scope({.refusedPart = "deny0003"});
  const KeepReport report = KeepAllPictures(scope.api, catalog, target.path());
  CHECK_EQ(report.pictures, 5);
  CHECK_EQ(report.saved, 2);
  CHECK_EQ(report.alreadyThere, 0);
  REQUIRE_EQ(report.failures.size(), 3u);
  CHECK_EQ(report.failures[0].name, Text("gone0000"));
  CHECK_EQ(report.failures[0].error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
  CHECK_EQ(report.failures[1].name, Text("text0002"));
  CHECK_EQ(report.failures[1].error, static_cast<unsigned long>(ERROR_INVALID_DATA));
  CHECK_EQ(report.failures[2].name, Text("2024-01-02 030405 deny0003.png"));
  CHECK_EQ(report.failures[2].error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
  CHECK_EQ(Sorted(target.Names()),
           Sorted({"2024-01-02 030405 ok000001.jpg", "2024-01-02 030405 ok000004.bmp"}));
  // The system's own text, with the code.
  const Text text = SystemErrorText(ERROR_ACCESS_DENIED);
  CHECK(text.size() > 8);
  CHECK(text.find("5") != Text::npos);
}

namespace {
// Memory as a machine with little of it left hands it out: nothing for a
// block of more than 16 KB.
void* ScarceAllocate(std::size_t size) { return size > 16384 ? nullptr : std::malloc(size); }
}  // namespace

// A picture too large for the memory there is fails alone, with its reason;
// the program goes on (it never ends through the fatal report, which under a
// scheduled task would wait for a click nobody can give), and the pictures
// after it are still kept.
TEST_CASE("APictureLargerThanMemoryAllowsIsThatPicturesFailureAlone") {
  TempFolder assets("assets"), target("target");
  CHECK(PutFile(assets / "small001", Picture(kJpeg, 1)));
  CHECK(PutFile(assets / "large002", Picture(kJpeg, 2, 40000)));
  CHECK(PutFile(assets / "small003", Picture(kPng, 3)));
  PushCatalog catalog;
  for (const char* name : {"small001", "large002", "small003"})
    catalog.Append(Entry(assets.path(), name, On(2024, 1, 2, 3, 4, 5)));

  FilePlatform api;
  api.Allocate = ScarceAllocate;
  const KeepReport report = KeepAllPictures(api, catalog, target.path());
  CHECK_EQ(report.pictures, 3);
  CHECK_EQ(report.saved, 2);
  REQUIRE_EQ(report.failures.size(), 1u);
  CHECK_EQ(report.failures[0].name, Text("large002"));
  CHECK_EQ(report.failures[0].error, static_cast<unsigned long>(ERROR_NOT_ENOUGH_MEMORY));
  CHECK_EQ(Sorted(target.Names()),
           Sorted({"2024-01-02 030405 small001.jpg", "2024-01-02 030405 small003.png"}));
}

// A real scan dates the file in local time (UTC+8 here): a picture written at
// 22:30 UTC on 29 February is named for 06:30 on 1 March.
TEST_CASE("TheNameCarriesTheFileDateInLocalTime") {
  TempFolder assets("assets"), target("target");
  const std::string path = assets / "f00df00df00df00d";
  CHECK(PutFile(path, SmallBmp()));
  SYSTEMTIME utc = {};
  utc.wYear = 2020;
  utc.wMonth = 2;
  utc.wDay = 29;
  utc.wHour = 22;
  utc.wMinute = 30;
  FILETIME written;
  CHECK(SystemTimeToFileTime(&utc, &written));
  HANDLE file =
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);

  PushCatalog catalog(Win32ScanPlatform());
  Text folder = assets.path();
  catalog.Scan(folder);
  REQUIRE_EQ(catalog.Count(), 1);
  const KeepReport report = KeepAllPictures(catalog, target.path());
  CHECK_EQ(report.saved, 1);
  CHECK_EQ(target.Names(), std::vector<std::string>{"2020-03-01 063000 f00df00d.bmp"});
  CHECK_EQ(FileBytes(target / "2020-03-01 063000 f00df00d.bmp"), SmallBmp());
}

// A picture the user deleted after the catalogue was made (its fingerprint
// on the catalogue's unwanted list) is neither kept nor counted, under
// whatever path it is listed; the others are kept as ever.
TEST_CASE("APictureDeletedSinceTheScanIsNotKept") {
  TempFolder assets("assets"), target("target");
  const Content a = Picture(kJpeg, 1), b = Picture(kPng, 2);
  CHECK(PutFile(assets / "aaaa1111aaaa1111", a));
  CHECK(PutFile(assets / "bbbb2222bbbb2222", b));
  CHECK(PutFile(assets / "cccc3333cccc3333", b));
  PushCatalog catalog;
  catalog.Append(Entry(assets.path(), "aaaa1111aaaa1111", On(2024, 3, 1, 6, 5, 0)));
  catalog.Append(Entry(assets.path(), "bbbb2222bbbb2222", On(2024, 4, 15, 12, 0, 0)));
  catalog.Append(Entry(assets.path(), "cccc3333cccc3333", On(2024, 4, 16, 12, 0, 0)));
  catalog.Hide(*FingerprintOfBytes(Bytes(b.data(), b.size())));

  const KeepReport report = KeepAllPictures(catalog, target.path());
  CHECK_EQ(report.pictures, 1);
  CHECK_EQ(report.saved, 1);
  CHECK(report.failures.empty());
  CHECK_EQ(target.Names(), std::vector<std::string>{"2024-03-01 060500 aaaa1111.jpg"});
}

namespace {

// A keep beside the window, and what the user does while it runs: the file
// calls tell when the keep opens a picture to read it, and when it renames
// a written picture into its place, and the test acts then.
struct Beside {
  UnwantedSet unwanted;
  std::atomic<bool> stop{false};
  std::function<void(const std::string&)> reading;
  std::function<void(const std::string&)> placing;
} g_beside;

HANDLE WINAPI BesideOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD creation, DWORD attributes, HANDLE model) {
  if ((access & GENERIC_WRITE) == 0 && g_beside.reading) g_beside.reading(name);
  return ::CreateFileA(name, access, share, security, creation, attributes, model);
}

BOOL WINAPI BesideMove(LPCSTR from, LPCSTR to, DWORD flags) {
  if (g_beside.placing) g_beside.placing(to);
  return ::MoveFileExA(from, to, flags);
}

}  // namespace

// The user deletes a picture while it is being kept: when the keep is about
// to read it, it is not written; when its copy is being put in place (after
// the delete may have looked for copies), the copy is taken away again.
// Neither is counted. Stopped, the keep ends before its next picture.
TEST_CASE("APictureDeletedWhileTheKeepRunsIsNotLeftInTheFolder") {
  enum class When { Reading, Placing, Stopped };
  for (const When when : {When::Reading, When::Placing, When::Stopped}) {
    CAPTURE(static_cast<int>(when));
    TempFolder assets("assets"), target("target");
    const Content a = Picture(kJpeg, 1), b = Picture(kPng, 2), c = Picture(kBmp, 3);
    CHECK(PutFile(assets / "aaaa1111aaaa1111", a));
    CHECK(PutFile(assets / "bbbb2222bbbb2222", b));
    CHECK(PutFile(assets / "cccc3333cccc3333", c));
    PushCatalog catalog;
    catalog.Append(Entry(assets.path(), "aaaa1111aaaa1111", On(2024, 3, 1, 6, 5, 0)));
    catalog.Append(Entry(assets.path(), "bbbb2222bbbb2222", On(2024, 4, 15, 12, 0, 0)));
    catalog.Append(Entry(assets.path(), "cccc3333cccc3333", On(2024, 4, 16, 12, 0, 0)));
    g_beside.unwanted.Clear();
    g_beside.stop = false;
    g_beside.reading = nullptr;
    g_beside.placing = nullptr;
    const std::uint64_t deleted = *FingerprintOfBytes(Bytes(b.data(), b.size()));
    if (when == When::Reading) {
      g_beside.reading = [&](const std::string& path) {
        if (path == assets / "bbbb2222bbbb2222") g_beside.unwanted.Add(deleted);
      };
    } else if (when == When::Placing) {
      g_beside.placing = [&](const std::string& path) {
        if (path == target / "2024-04-15 120000 bbbb2222.png") g_beside.unwanted.Add(deleted);
      };
    } else {
      g_beside.reading = [&](const std::string& path) {
        if (path == assets / "bbbb2222bbbb2222") g_beside.stop = true;
      };
    }
    FilePlatform files;
    files.CreateFileA = BesideOpen;
    files.MoveFileExA = BesideMove;
    KeepWatch watch;
    watch.stop = &g_beside.stop;
    watch.unwanted = &g_beside.unwanted;

    const KeepReport report = KeepAllPictures(files, catalog, target.path(), nullptr, watch);
    CHECK(report.failures.empty());
    if (when == When::Stopped) {
      // The picture it was on is kept; the next is not begun.
      CHECK(report.stopped);
      CHECK_EQ(report.saved, 2);
      CHECK_EQ(target.Names().size(), 2u);
      continue;
    }
    CHECK_FALSE(report.stopped);
    CHECK_EQ(report.pictures, 2);
    CHECK_EQ(report.saved, 2);
    CHECK_EQ(Sorted(target.Names()),
             Sorted({"2024-03-01 060500 aaaa1111.jpg", "2024-04-16 120000 cccc3333.bmp"}));
  }
  g_beside.reading = nullptr;
  g_beside.placing = nullptr;
}

namespace {

// The paths the keep of one picture opened.
std::vector<std::string> g_opened;
HANDLE WINAPI RecordedOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                           DWORD disposition, DWORD flags, HANDLE templateFile) {
  g_opened.push_back(name);
  return CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

}  // namespace

// Marking a favourite keeps one picture under the name a keep gives it,
// looking only at that name and its numbered followers: the other pictures
// of the folder, however many, are never opened.
TEST_CASE("OnePictureIsKeptLookingAtItsOwnNamesAlone") {
  const Content picture = Picture(kJpeg, 6), theirs = Picture(kJpeg, 7);
  const std::string stem = "2024-08-01 093000 ffff6666";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Content>> before;  // "" for a subfolder
    bool kept;                                            // written (else already there)
    std::string landsAs;
  };
  const Case cases[] = {
      {"its name is free", {}, true, stem + ".jpg"},
      {"its name holds the picture", {{stem + ".jpg", picture}}, false, stem + ".jpg"},
      {"its name holds another picture", {{stem + ".jpg", theirs}}, true, stem + " (2).jpg"},
      {"its name is a subfolder's", {{stem + ".jpg", {}}}, true, stem + " (2).jpg"},
      {"the picture is its third name",
       {{stem + ".jpg", theirs},
        {stem + " (2).jpg", Picture(kPng, 8)},
        {stem + " (3).jpg", picture}},
       false,
       stem + " (3).jpg"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    TempFolder assets("assets"), target("target");
    CHECK(PutFile(assets / "ffff6666ffff6666", picture));
    // Pictures of the same size, one of them named as a keep names them.
    std::vector<std::string> others;
    for (int i = 0; i < 3; ++i)
      others.push_back(target / ("2024-07-0" + std::to_string(i + 1) + " 100000 aaaa111" +
                                 std::to_string(i) + ".jpg"));
    for (std::size_t i = 0; i < others.size(); ++i)
      CHECK(PutFile(others[i], Picture(kJpeg, 20 + static_cast<unsigned>(i))));
    for (const auto& [name, bytes] : c.before) {
      if (bytes.empty()) {
        CHECK(CreateDirectoryA((target / name).c_str(), nullptr));
      } else {
        CHECK(PutFile(target / name, bytes));
      }
    }
    const std::size_t files = target.Names().size();
    FilePlatform api;
    api.CreateFileA = RecordedOpen;
    g_opened.clear();

    const KeepReport report =
        KeepOnePicture(api, Entry(assets.path(), "ffff6666ffff6666", On(2024, 8, 1, 9, 30, 0)),
                       picture, target.path(), nullptr);
    CHECK_EQ(report.pictures, 1);
    CHECK(report.failures.empty());
    CHECK_EQ(report.saved, c.kept ? 1 : 0);
    CHECK_EQ(report.alreadyThere, c.kept ? 0 : 1);
    CHECK_EQ(FileBytes(target / c.landsAs), picture);
    CHECK_EQ(target.Names().size(), files + (c.kept ? 1 : 0));
    for (const std::string& other : others) {
      CAPTURE(other);
      CHECK(std::find(g_opened.begin(), g_opened.end(), other) == g_opened.end());
    }
  }
}
