// The pictures' stories, read on a worker thread of their own: the files and
// the registry value they come from are read after the window is up, and the
// window never waits for them.
//
// A request names the asset folder and whether the desktop's pictures are
// in; the worker reads the book, keeps it, and posts a message to the window
// with the request's number, and the window takes the book when the message
// comes. A request made while a read is under way is read after it, and only
// the latest request's book is ever handed out. The object's end stops the
// worker: a read of the system's sources under way finds nothing more from
// then on and ends at once; its book is let go. Where no worker can be made,
// the book is read on the spot and handed out in the same way.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "services/story.h"
#include "services/text.h"
#include "services/thread_starter.h"

class StoryLoader {
 public:
  // Reads the book of assetFolder (and of the desktop's Spotlight, with
  // withDesktopPictures). Called on the worker thread.
  using Reader = std::function<std::shared_ptr<const StoryBook>(const Text& assetFolder,
                                                                bool withDesktopPictures)>;

  // Reads through the system's sources (ReadStoryBook).
  StoryLoader();
  ~StoryLoader();
  StoryLoader(const StoryLoader&) = delete;
  StoryLoader& operator=(const StoryLoader&) = delete;

  // Another reader, or another way of starting the worker; only before the
  // first request.
  void set_reader(Reader reader) { reader_ = std::move(reader); }
  void set_thread_starter(ThreadStarter start) { start_ = start; }

  // Asks for the book of assetFolder; once it is read, message is posted to
  // window with the request's number as wParam. Never waits for a read.
  WPARAM Request(HWND window, UINT message, const Text& assetFolder, bool withDesktopPictures);
  // The book read for request number `request`: nullptr when a later request
  // has been made since, or it has already been taken.
  std::shared_ptr<const StoryBook> Take(WPARAM request);

 private:
  struct Job {
    HWND window = nullptr;
    UINT message = 0;
    Text assetFolder;
    bool withDesktopPictures = false;
    WPARAM number = 0;
  };

  void Run();
  // Reads the job's book and hands it out; false once the loader is ending.
  bool Read(const Job& job);

  Reader reader_;
  ThreadStarter start_ = StartThread;
  std::mutex mutex_;
  std::condition_variable wake_;
  // What the worker is to read next, and the latest request's number.
  std::optional<Job> pending_;
  WPARAM latest_ = 0;
  // The book of request number readFor_, read and not yet taken.
  std::shared_ptr<const StoryBook> read_;
  WPARAM readFor_ = 0;
  bool stopping_ = false;
  // Set first when the loader ends, read by the system's sources.
  std::atomic<bool> stop_ = false;
  // Started with the first request; the members above are made before it.
  std::thread worker_;
};
