// The stories read on a worker of their own, and read on the spot where the
// system will not make that worker: the window is told and takes the book
// as ever, and nothing is thrown through its window procedure.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "app/story_loader.h"
#include "tests/support/doctest.h"

namespace {

constexpr UINT kRead = WM_APP + 7;

std::thread Refuse(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A window that only receives messages, destroyed when the case ends.
struct MessageWindow {
  HWND hwnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ~MessageWindow() { DestroyWindow(hwnd); }
  // The number of the read the window was told of; 0 for none.
  WPARAM Told() const {
    MSG message;
    for (int tries = 0; tries < 500; ++tries) {
      if (PeekMessageA(&message, hwnd, kRead, kRead, PM_REMOVE)) return message.wParam;
      Sleep(10);
    }
    return 0;
  }
};

}  // namespace

TEST_CASE("WithoutAWorkerTheStoriesAreReadOnTheSpot") {
  for (const bool refused : {false, true}) {
    CAPTURE(refused);
    MessageWindow window;
    REQUIRE(window.hwnd != nullptr);
    std::atomic<int> reads{0};
    StoryLoader loader;
    loader.set_reader([&reads](const Text& folder, bool desktop) {
      ++reads;
      auto book = std::make_shared<ListedStories>();
      auto story = std::make_shared<PictureStory>();
      story->title = folder + (desktop ? " and the desktop" : "");
      book->AddByPath(folder + "\\a", StorySource::LockScreenFile, story);
      return std::shared_ptr<const StoryBook>(book);
    });
    if (refused) loader.set_thread_starter(Refuse);
    int requests = 0;
    for (const char* folder : {"C:\\One", "C:\\Two"}) {
      const WPARAM request = loader.Request(window.hwnd, kRead, folder, true);
      ++requests;
      // Read before the request returns where there is no worker.
      if (refused) CHECK_EQ(reads.load(), requests);
      REQUIRE_EQ(window.Told(), request);
      const std::shared_ptr<const StoryBook> book = loader.Take(request);
      REQUIRE(book != nullptr);
      const auto story = book->Find(Text(folder) + "\\a", nullptr);
      REQUIRE(story != nullptr);
      CHECK_EQ(story->title, Text(folder) + " and the desktop");
    }
  }
}
