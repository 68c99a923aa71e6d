// The pictures either side of the one on show are made ready on a worker
// once it is painted: a step to one only paints it, drawn exactly as if its
// file were read then; a step elsewhere lets go of the work no longer
// wanted; a file changed or gone meanwhile is read again; and stepping on
// and on keeps two pictures at most and every GDI object and handle. Once
// the window has been idle, the picture on show is made ready for the view.
#include "tests/win/app_test_support.h"

#include <psapi.h>

#include <atomic>
#include <cstdio>

#include "services/files.h"
#include "services/story_sources.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/picture_fixtures.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

// A picture of its own for each index: bands and a gradient that differ.
std::vector<std::uint8_t> Picture(int index, int width = 1280, int height = 720) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  return fixtures::EncodeJpeg(options, [&](int x, int y, int c) {
    const int band = ((x / (40 + 10 * index)) + (y / 60)) % 2;
    return static_cast<std::uint8_t>((x * (c + 1) + y * (index + 1) + band * 90 + index * 37) &
                                     0xFF);
  });
}

// Whether the file now holds exactly `bytes`: also called on the worker,
// where a failed REQUIRE would end the process.
bool Written(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return written == bytes.size();
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  REQUIRE(Written(path, bytes));
}

FILETIME WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

// The times as NTFS gives them: a file rewritten in place keeps the time it
// was made, and only its last-write time moves on. Wine gives the last
// write for both.
BOOL WINAPI TimesAsNtfsGivesThem(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (!GetFileAttributesExA(path, level, information)) return FALSE;
  // 2020-01-01 00:00:00 UTC, long before any file of the case was written.
  static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information)->ftCreationTime = {0x69050000, 0x01D5C036};
  return TRUE;
}

void SetWriteTime(const std::string& path, const FILETIME& time) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

// `count` pictures in a folder of their own, a day apart, oldest first.
struct PictureFolder {
  explicit PictureFolder(int count, int width = 1280, int height = 720) {
    for (int i = 0; i < count; ++i) {
      const std::string path = folder / ("picture" + std::to_string(i));
      bytes.push_back(Picture(i, width, height));
      WriteFile(path, bytes.back());
      PushEntry entry;
      entry.path = path;
      entry.name = "picture" + std::to_string(i);
      entry.width = width;
      entry.height = height;
      entry.date = 45000.0 + i;
      entries.push_back(entry);
    }
  }
  TempFolder folder{"neighbours"};
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<PushEntry> entries;
};

// Shows the window and waits until the neighbours of the picture on show are
// made ready.
void Settle(MainWindow& w) {
  Pump(&w, 40);  // the paint, then the timer that asks for the neighbours
  w.neighbours().WaitIdle();
}

void Click(MainWindow& w, HWND button) {
  SendMessageA(button, BM_CLICK, 0, 0);
  UpdateWindow(w.图片框1.hwnd());
}

// The box's pixels as on the screen.
std::vector<std::uint32_t> BoxPixels(HWND box) {
  RECT client;
  GetClientRect(box, &client);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(client.right) *
                                    static_cast<std::size_t>(client.bottom));
  HDC dc = GetDC(box);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(client.bottom), pixels.data(), &info,
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(box, dc);
  return pixels;
}

}  // namespace

TEST_CASE("StartDecodesForTheBoxThenNeighboursAreMadeReadyAndDrawnAsIfReadThen") {
  PictureFolder pictures(4);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  REQUIRE(running.created);
  // The first picture is decoded for the box before the window is up: a
  // half of 1280 x 720 is the least that covers 574 x 322.
  REQUIRE(w.图片框1.Shown() != nullptr);
  CHECK_EQ(w.图片框1.Shown()->width, 1280);
  CHECK_EQ(w.图片框1.Shown()->image.width, 640);
  CHECK_EQ(w.图片框1.Shown()->image.height, 360);
  // Nothing is made ready before the window is up.
  CHECK(w.neighbours().Idle());
  CHECK_EQ(w.neighbours().Kept(), 0u);
  w.Show();
  Settle(w);
  // The newest on show: the one before it and, wrapping, the oldest.
  CHECK_EQ(w.neighbours().Kept(), 2u);
  const std::vector<PrepareRequest> wanted = w.NeighbourRequests();
  REQUIRE_EQ(wanted.size(), 2u);
  CHECK_EQ(wanted[0].path, pictures.entries[2].path);
  CHECK_EQ(wanted[1].path, pictures.entries[0].path);
  CHECK_EQ(wanted[0].area, w.图片框1.CurrentShowArea());

  Click(w, w.按钮2.hwnd());  // to picture 2, made ready
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[2]);
  // The other neighbour is no neighbour now; picture 3, just left, is kept.
  CHECK_EQ(w.neighbours().Kept(), 1u);
  const std::vector<std::uint32_t> prepared = BoxPixels(w.图片框1.hwnd());
  // Back and forth again with nothing kept and without the timer: now
  // picture 2 is read and decoded on the spot, and must look the same to the
  // pixel.
  w.neighbours().Retain({});
  Click(w, w.按钮3.hwnd());
  w.neighbours().Retain({});
  Click(w, w.按钮2.hwnd());
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[2]);
  CHECK(BoxPixels(w.图片框1.hwnd()) == prepared);
}

TEST_CASE("AFileChangedOrGoneBeforeItsStepIsReadAgain") {
  enum class Change { SameSizeAndTimeKept, Replaced, ReplacedSameSize, Removed };
  for (const Change change :
       {Change::SameSizeAndTimeKept, Change::Replaced, Change::ReplacedSameSize, Change::Removed}) {
    CAPTURE(static_cast<int>(change));
    PictureFolder pictures(3);
    RunningWindow running(pictures.entries);
    MainWindow& w = running.window;
    PrepareSeam seam;
    seam.GetFileAttributesExA = TimesAsNtfsGivesThem;
    w.neighbours().set_seam(seam);
    w.Show();
    Settle(w);
    REQUIRE_EQ(w.neighbours().Kept(), 2u);
    // Picture 1 is ready; its file changes before the step to it.
    const std::string& path = pictures.entries[1].path;
    const FILETIME before = WriteTime(path);
    std::vector<std::uint8_t> now = Picture(7);
    switch (change) {
      case Change::SameSizeAndTimeKept:
        // Bytes changed in place with size and time as they were: the step
        // shows what was read, proof that it reads nothing.
        now = pictures.bytes[1];
        now[now.size() / 2] ^= 0x01;
        WriteFile(path, now);
        SetWriteTime(path, before);
        now = pictures.bytes[1];
        break;
      case Change::Replaced:
        Sleep(20);
        WriteFile(path, now);
        break;
      case Change::ReplacedSameSize:
        now = pictures.bytes[1];
        now[now.size() / 2] ^= 0x01;
        Sleep(20);
        WriteFile(path, now);
        break;
      case Change::Removed:
        DeleteFileA(path.c_str());
        now.clear();
        break;
    }
    Click(w, w.按钮2.hwnd());
    CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), now);
    CHECK_EQ(w.图片框1.Shown() != nullptr, !now.empty());
  }
}

// A file written again while the worker reads it is let go, not kept with
// the stamp from before the read: it could never be shown, and would hold
// its memory. The step to it reads it then.
TEST_CASE("ANeighbourWrittenWhileTheWorkerReadsItIsLetGo") {
  PictureFolder pictures(3);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  // Picture 1 is written again, at the same size, the first time the worker
  // comes to read it: after it has taken the file's stamp.
  const std::string path = pictures.entries[1].path;
  std::vector<std::uint8_t> changed = pictures.bytes[1];
  changed[changed.size() / 2] ^= 0x01;
  std::atomic<int> rewrites{0};
  std::atomic<bool> rewritten{false};
  PrepareSeam seam;
  seam.beforeRead = [&](const PrepareRequest& request) {
    if (request.path != path || rewrites++ > 0) return;
    Sleep(20);
    rewritten = Written(path, changed);
  };
  w.neighbours().set_seam(seam);
  w.Show();
  Settle(w);
  REQUIRE(rewritten.load());
  CHECK_EQ(w.neighbours().Kept(), 1u);  // picture 0, the other neighbour
  CHECK_FALSE(w.neighbours().Take({path, w.图片框1.CurrentShowArea()}).has_value());
  Click(w, w.按钮2.hwnd());  // to picture 1, read on the spot
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), changed);
}

TEST_CASE("ThePictureAStepLeavesIsReadyForTheStepBack") {
  for (const bool replaced : {false, true}) {
    CAPTURE(replaced);
    PictureFolder pictures(5);
    RunningWindow running(pictures.entries);
    MainWindow& w = running.window;
    // After the first neighbours the worker is held at its next read until
    // the end of the case: what is ready meanwhile was not made by it.
    std::atomic<bool> holding{false};
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PrepareSeam seam;
    seam.beforeRead = [&](const PrepareRequest&) {
      if (holding) WaitForSingleObject(release, 10000);
    };
    w.neighbours().set_seam(seam);
    w.Show();
    Settle(w);
    REQUIRE_EQ(w.neighbours().Kept(), 2u);
    holding = true;
    Click(w, w.按钮2.hwnd());  // to picture 3, made ready, leaving picture 4
    REQUIRE_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[3]);
    Pump(&w, 40);  // the worker is asked for what is not ready, and held
    const std::string& left = pictures.entries[4].path;
    std::vector<std::uint8_t> expected = pictures.bytes[4];
    if (replaced) {
      Sleep(20);
      expected = Picture(9);
      WriteFile(left, expected);
    } else {
      // Changed in place with its size and time kept: the step back shows
      // what was read before, proof that it reads nothing.
      const FILETIME before = WriteTime(left);
      std::vector<std::uint8_t> changed = pictures.bytes[4];
      changed[changed.size() / 2] ^= 0x01;
      WriteFile(left, changed);
      SetWriteTime(left, before);
    }
    Click(w, w.按钮3.hwnd());  // back to picture 4
    CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), expected);
    CHECK(w.图片框1.Shown() != nullptr);
    SetEvent(release);
    w.neighbours().WaitIdle();
    CloseHandle(release);
  }
}

namespace {

// Stories known only by the hash of their pictures' bytes, as the lock
// screen's downloaded replies tell of them.
class HashBook final : public StoryBook {
 public:
  void Add(const std::vector<std::uint8_t>& bytes, const std::string& title) {
    const std::optional<PictureHash> hash = HashPicture(bytes);
    REQUIRE(hash.has_value());
    PictureStory story;
    story.title = title;
    stories_.emplace_back(*hash, std::make_shared<const PictureStory>(story));
  }
  std::shared_ptr<const PictureStory> Find(const Text&, const PictureHash* hash) const override {
    if (hash == nullptr) return nullptr;
    for (const auto& [known, story] : stories_)
      if (known == *hash) return story;
    return nullptr;
  }

 private:
  std::vector<std::pair<PictureHash, std::shared_ptr<const PictureStory>>> stories_;
};

std::string TitleOnShow() { return g_current->story ? g_current->story->title : ""; }

}  // namespace

// The hash the stories are looked up by is made with the picture made ready,
// and travels with it: every step, made ready, kept from the step before or
// read on the spot, finds the story of the picture it shows.
TEST_CASE("PicturesMadeReadyCarryTheHashTheirStoriesAreFoundBy") {
  PictureFolder pictures(4);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  auto book = std::make_shared<HashBook>();
  for (int i = 0; i < 4; ++i) {
    if (i != 1)
      book->Add(pictures.bytes[static_cast<std::size_t>(i)], "story " + std::to_string(i));
  }
  w.story_loader().set_reader(
      [&](const Text&, bool) -> std::shared_ptr<const StoryBook> { return book; });
  w.Show();
  Settle(w);  // made ready before there are stories: no hash
  w.ReadStories();
  REQUIRE(PumpUntil(w, [&] { return w.stories_read(); }));
  CHECK_EQ(TitleOnShow(), "story 3");
  struct Row {
    const char* what;
    bool older;      // else newer
    bool dropReady;  // nothing made ready: the step reads on the spot
    std::string title;
  } rows[] = {
      {"3 to 2, made ready before the stories", true, false, "story 2"},
      {"2 to 1, made ready with its hash; 1 has no story", true, false, ""},
      {"1 to 2, kept from the step before", false, false, "story 2"},
      {"2 to 3, read on the spot", false, true, "story 3"},
      {"3 to 0, wrapped, made ready", false, false, "story 0"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    if (row.dropReady) w.neighbours().Retain({});
    Click(w, row.older ? w.按钮2.hwnd() : w.按钮3.hwnd());
    CHECK_EQ(TitleOnShow(), row.title);
    Settle(w);
  }
  // Both neighbours of picture 0 come with their hash: 3, kept from the last
  // step, and 1, made ready on the worker.
  const std::vector<PrepareRequest> wanted = w.NeighbourRequests();
  REQUIRE_EQ(wanted.size(), 2u);
  for (const PrepareRequest& request : wanted) {
    CAPTURE(request.path);
    std::optional<PreparedPicture> ready = w.neighbours().Take(request);
    REQUIRE(ready.has_value());
    REQUIRE(ready->hash.has_value());
    CHECK(*ready->hash == *HashPicture(ready->bytes.bytes()));
  }
}

// An icon or a cursor is a handle of the system's, made and destroyed on the
// window's thread: the worker reads its bytes and makes none, and the box
// makes it at the step.
TEST_CASE("IconsAndCursorsAreMadeReadyAsBytesAndMadeOnTheWindowsThread") {
  PictureFolder pictures(3);
  const std::uint16_t types[] = {1, 2};  // an icon, a cursor
  for (const std::uint16_t type : types) {
    CAPTURE(type);
    const std::vector<std::uint8_t> file =
        fixtures::MakeIconDirectory({{32, 32, 16, fixtures::MakeIconDib(32, 32, 4)}}, type);
    WriteFile(pictures.entries[1].path, file);
    const CancelFlag cancelled{false};
    const std::optional<PreparedPicture> prepared =
        PreparePicture({pictures.entries[1].path, ShowArea{574, 322, false}}, cancelled);
    REQUIRE(prepared.has_value());
    CHECK(prepared->decoded == nullptr);
    CHECK(std::equal(file.begin(), file.end(), prepared->bytes.bytes().begin(),
                     prepared->bytes.bytes().end()));
  }
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  w.Show();
  Settle(w);
  Click(w, w.按钮2.hwnd());  // the newest to the cursor between
  REQUIRE(w.图片框1.Shown() != nullptr);
  CHECK(w.图片框1.Shown()->icon != nullptr);
}

TEST_CASE("AStepElsewhereCancelsTheWorkHeldOnTheWorker") {
  PictureFolder pictures(5);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> reads{0};
  const std::string holdAt = pictures.entries[3].path;
  PrepareSeam seam;
  seam.beforeRead = [&](const PrepareRequest& request) {
    ++reads;
    if (request.path != holdAt) return;
    SetEvent(held);
    WaitForSingleObject(release, 10000);
  };
  w.neighbours().set_seam(seam);
  w.Show();
  Pump(&w, 40);
  // The worker is held inside the work for picture 3, the older neighbour.
  REQUIRE_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
  CHECK_FALSE(w.neighbours().Idle());
  // → from the newest wraps to the oldest, whose neighbours are 4 and 1:
  // the step itself is never held up by the worker.
  const DWORD started = GetTickCount();
  Click(w, w.按钮3.hwnd());
  CHECK(GetTickCount() - started < 5000);
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[0]);
  SetEvent(release);
  Settle(w);
  CHECK_EQ(w.neighbours().Kept(), 2u);
  // Picture 3's work was let go: asked for now, it is not there.
  CHECK_FALSE(w.neighbours().Take({holdAt, w.图片框1.CurrentShowArea()}).has_value());
  Click(w, w.按钮3.hwnd());  // to picture 1, made ready
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[1]);
  CloseHandle(held);
  CloseHandle(release);
}

// The view decodes the picture on show for the screen; closed, it leaves
// that decode with the box, which it covers too. A step must not give it
// back as the box's neighbour: the step back would show a picture four
// times the size the box decodes for.
TEST_CASE("TheViewsDecodeIsNotGivenBackAsTheBoxsNeighbour") {
  PictureFolder pictures(3, 3840, 2160);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  w.Show();
  Settle(w);
  SendMessageA(w.图片框1.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
  Pump(&w, 100);
  HWND view = w.全屏视图.hwnd();
  REQUIRE(view != nullptr);
  SendMessageA(view, WM_KEYDOWN, VK_ESCAPE, 1);
  Pump(&w, 30);
  REQUIRE_FALSE(w.全屏视图.IsOpen());
  Settle(w);
  // A half of 3840 x 2160 for the 1920 x 1080 screen, still held by the box.
  REQUIRE(w.图片框1.Shown() != nullptr);
  CHECK_EQ(w.图片框1.Shown()->image.width, 1920);
  Click(w, w.按钮2.hwnd());
  Click(w, w.按钮3.hwnd());
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[2]);
  // A quarter is the least that covers the box's 574 x 322.
  REQUIRE(w.图片框1.Shown() != nullptr);
  CHECK_EQ(w.图片框1.Shown()->image.width, 960);
  CHECK_EQ(w.图片框1.Shown()->image.height, 540);
}

namespace {

// Waits until the window has been idle long enough for the picture on show to
// be made ready for the view too, after its two neighbours, and it is made.
bool ScreenMadeReady(MainWindow& w) {
  return PumpUntil(w, [&] { return w.neighbours().Kept() == 3u && w.neighbours().Idle(); });
}

void OpenView(MainWindow& w) {
  SendMessageA(w.图片框1.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
  REQUIRE(w.全屏视图.IsOpen());
}

bool SamePixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return false;
  const std::size_t size =
      4 * static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
  return std::equal(a.pixels.get(), a.pixels.get() + size, b.pixels.get());
}

}  // namespace

// Once the window has been idle, the picture on show is made ready at the
// size the view shows it, after the neighbours: the view then opens on it
// without a decode on the window's thread, drawn as that decode draws it,
// and it is held no longer than until the view has it.
TEST_CASE("AfterIdleTheViewOpensOnThePictureMadeReadyForTheScreen") {
  PictureFolder pictures(3, 3840, 2160);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  w.Show();
  Settle(w);
  CHECK_EQ(w.neighbours().Kept(), 2u);  // the neighbours first, and only them
  const std::optional<PrepareRequest> screen = w.ScreenRequest();
  REQUIRE(screen.has_value());
  CHECK_EQ(screen->path, pictures.entries[2].path);
  CHECK_EQ(screen->area, w.全屏视图.AreaToCover());
  REQUIRE(ScreenMadeReady(w));

  const std::size_t decodes = w.图片框1.Decodes();
  OpenView(w);
  CHECK_EQ(w.图片框1.Decodes(), decodes);
  REQUIRE(w.图片框1.Shown() != nullptr);
  const ByteBuffer file = ReadWholeFile(pictures.entries[2].path);
  DecodedPicturePtr onTheSpot(
      DecodePictureToShow(file.data(), static_cast<std::int32_t>(file.size()), screen->area));
  REQUIRE(onTheSpot != nullptr);
  CHECK(SamePixels(w.图片框1.Shown()->image, onTheSpot->image));
  CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[2]);
  // Given over to the view, and the box's neighbours let go: nothing is
  // kept until the neighbours are made at the view's size.
  CHECK_EQ(w.neighbours().Kept(), 0u);
  UpdateWindow(w.全屏视图.hwnd());
  Settle(w);
  CHECK_EQ(w.neighbours().Kept(), 2u);
  CHECK_FALSE(w.ScreenRequest().has_value());  // not while the view is open
  Pump(&w, MainWindow::kScreenIdleMs * 2);
  w.neighbours().WaitIdle();
  CHECK_EQ(w.neighbours().Kept(), 2u);

  // Closed, the view leaves the box its decode: nothing more to make ready.
  SendMessageA(w.全屏视图.hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
  REQUIRE_FALSE(w.全屏视图.IsOpen());
  Settle(w);
  CHECK_FALSE(w.ScreenRequest().has_value());
}

// A picture made ready for the view is shown only for the picture on show,
// its file as the box read it, at the size the view opens at; otherwise the
// box decodes its own bytes as it does with nothing made ready.
TEST_CASE("AScreenPictureNoLongerTrueIsNeverShown") {
  enum class Change { RewrittenAfter, RewrittenBefore, SteppedAway, OtherMonitorSize };
  for (const Change change : {Change::RewrittenAfter, Change::RewrittenBefore, Change::SteppedAway,
                              Change::OtherMonitorSize}) {
    CAPTURE(static_cast<int>(change));
    PictureFolder pictures(3);
    RunningWindow running(pictures.entries);
    MainWindow& w = running.window;
    PrepareSeam seam;
    seam.GetFileAttributesExA = TimesAsNtfsGivesThem;
    w.neighbours().set_seam(seam);
    const std::string& newest = pictures.entries[2].path;
    std::vector<std::uint8_t> rewritten = pictures.bytes[2];
    rewritten[rewritten.size() / 2] ^= 0x01;
    w.Show();
    Settle(w);
    if (change == Change::RewrittenBefore) {
      // Written again at the same size before the window has been idle: the
      // picture is made ready from other bytes than the box shows.
      Sleep(20);
      WriteFile(newest, rewritten);
    }
    REQUIRE(ScreenMadeReady(w));
    const std::optional<PrepareRequest> screen = w.ScreenRequest();
    REQUIRE(screen.has_value());
    std::size_t shown = 2;
    switch (change) {
      case Change::RewrittenAfter:
        Sleep(20);
        WriteFile(newest, rewritten);
        break;
      case Change::RewrittenBefore:
        break;
      case Change::SteppedAway:
        Click(w, w.按钮2.hwnd());  // to picture 1, made ready
        shown = 1;
        // Let go at once: kept are picture 1's neighbours, 0 made ready
        // and 2 given back by the step.
        CHECK_EQ(w.neighbours().Kept(), 2u);
        CHECK_FALSE(w.neighbours().Take(*screen).has_value());
        break;
      case Change::OtherMonitorSize:
        break;
    }
    const std::size_t decodes = w.图片框1.Decodes();
    ViewPlatform platform;
    platform.GetMonitorInfoA = MonitorOfTheCase;
    g_monitor = {0, 0, screen->area.width + 640, screen->area.height + 360};
    FullScreenView other(w, platform);
    if (change == Change::OtherMonitorSize) {
      REQUIRE(other.Open());
    } else {
      OpenView(w);
    }
    // Decoded here from the box's own bytes, those of the step or the start.
    CHECK_EQ(w.图片框1.Decodes(), decodes + 1);
    CHECK_EQ(BufferBytes(w.图片框1.GetPicture()), pictures.bytes[shown]);
    REQUIRE(w.图片框1.Shown() != nullptr);
    const ShowArea area = w.图片框1.CurrentShowArea();
    CHECK(area.whole);
    const std::vector<std::uint8_t>& bytes = pictures.bytes[shown];
    DecodedPicturePtr expected(
        DecodePictureToShow(bytes.data(), static_cast<std::int32_t>(bytes.size()), area));
    REQUIRE(expected != nullptr);
    CHECK(SamePixels(w.图片框1.Shown()->image, expected->image));
    // Whatever it was, it is held no longer.
    CHECK_FALSE(w.neighbours().Take(*screen).has_value());
    other.Close();
    w.全屏视图.Close();
  }
}

TEST_CASE("TwoHundredStepsKeepTwoNeighboursAndEveryGdiObjectAndHandle") {
  PictureFolder pictures(6, 1920, 1080);
  RunningWindow running(pictures.entries);
  MainWindow& w = running.window;
  w.Show();
  Settle(w);
  std::size_t mostKept = 0;
  auto steps = [&](int count) {
    HWND view = w.全屏视图.hwnd();
    for (int i = 0; i < count; ++i) {
      // Mostly one way, now and then back, as a person looks through them.
      const bool back = i % 9 == 4;
      if (view != nullptr) {
        SendMessageA(view, WM_KEYDOWN, back ? VK_LEFT : VK_RIGHT, 1);
        UpdateWindow(view);
      } else {
        Click(w, back ? w.按钮3.hwnd() : w.按钮2.hwnd());
      }
      mostKept = std::max(mostKept, w.neighbours().Kept());
      Pump(&w, i % 4 == 0 ? 60 : 0);  // now and then the worker gets done
    }
    w.neighbours().WaitIdle();
  };
  auto memory = [] {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return counters.PagefileUsage;
  };
  // GetProcessHandleCount answers 0 under Wine: the handles open are
  // counted by asking after every handle value in turn.
  auto handles = [] {
    DWORD count = 0;
    for (std::uintptr_t value = 4; value < 0x20000; value += 4) {
      DWORD flags = 0;
      // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are such values
      if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
  };
  for (const bool inView : {false, true}) {
    CAPTURE(inView);
    if (inView) {
      SendMessageA(w.图片框1.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
      Pump(&w, 100);
      REQUIRE(w.全屏视图.IsOpen());
      CHECK(w.图片框1.CurrentShowArea().whole);
    }
    steps(200);  // the heap and the system's caches come to their size
    const std::size_t slotsBefore = FreeGdiSlots();
    const SIZE_T committedBefore = memory();
    const DWORD handlesBefore = handles();
    const DWORD started = GetTickCount();
    steps(200);
    const DWORD elapsed = GetTickCount() - started;
    const long long grown =
        static_cast<long long>(memory()) - static_cast<long long>(committedBefore);
    std::printf("  200 steps (%s) in %lu ms; committed bytes %+lld; handles %lu -> %lu\n",
                inView ? "view" : "window", static_cast<unsigned long>(elapsed), grown,
                static_cast<unsigned long>(handlesBefore), static_cast<unsigned long>(handles()));
    CHECK_EQ(FreeGdiSlots(), slotsBefore);
    CHECK(handlesBefore > 10);
    DWORD handlesAfter = handles();
    if (handlesAfter != handlesBefore) {
      // A lock makes its event the first time two threads meet on it, which
      // may first happen late in a run: such a handle is made once. A leak
      // grows again over the next 200 steps.
      std::printf("  handles %lu -> %lu: 200 steps more\n",
                  static_cast<unsigned long>(handlesBefore),
                  static_cast<unsigned long>(handlesAfter));
      const DWORD settled = handlesAfter;
      steps(200);
      handlesAfter = handles();
      CHECK(settled <= handlesBefore + 2);
      CHECK_EQ(handlesAfter, settled);
    }
    // One picture of 1920 x 1080 kept beyond the two would be 8 MB at least;
    // the heap may grow by a block of its own once (3.6 MB seen).
    CHECK(grown < 6 * 1024 * 1024);
    CHECK(mostKept <= 2u);
    CHECK(w.neighbours().Kept() <= 2u);
  }
}
