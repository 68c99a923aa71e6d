/*
 * Reads story books on one worker thread that takes jobs through pending_ under mutex_. Each
 * request gets a rising number in latest_, and a job whose number is no longer latest_ is read but
 * never handed out. The worker's reader goes through a StoppablePlatform that sees stop_, so the
 * destructor can cut a read short before joining. A finished book waits in read_ with its number
 * in readFor_ until Take hands it out once.
 */
#include "app/story_loader.h"

#include <system_error>

#include "services/story_seam.h"
#include "services/story_sources.h"

namespace {

// The system's sources until the loader stops: from then on every folder is
// empty and every file missing, so that a read under way ends at once.
class StoppablePlatform final : public StoryPlatform {
 public:
  explicit StoppablePlatform(const std::atomic<bool>& stop) : stop_(stop) {}
  std::vector<Text> ListFolders(const Text& folder) const override {
    return stop_ ? std::vector<Text>() : real_.ListFolders(folder);
  }
  std::vector<Text> ListFiles(const Text& folder) const override {
    return stop_ ? std::vector<Text>() : real_.ListFiles(folder);
  }
  std::optional<std::string> ReadSmallFile(const Text& path) const override {
    return stop_ ? std::nullopt : real_.ReadSmallFile(path);
  }
  std::optional<std::string> ReadDesktopCreatives() const override {
    return stop_ ? std::nullopt : real_.ReadDesktopCreatives();
  }
  std::vector<Text> SpellingsOf(const Text& folder) const override {
    return stop_ ? std::vector<Text>() : real_.SpellingsOf(folder);
  }

 private:
  const std::atomic<bool>& stop_;
  const StoryPlatform& real_ = Win32StoryPlatform();
};

}  // namespace

StoryLoader::StoryLoader()
    : reader_([this](const Text& assetFolder, bool withDesktopPictures) {
        const StoppablePlatform platform(stop_);
        return ReadStoryBook(platform, assetFolder, withDesktopPictures);
      }) {}

StoryLoader::~StoryLoader() {
  // Set before taking the lock: a read under way holds no lock, so it meets empty sources at once
  // and join does not wait for the whole read.
  stop_ = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

WPARAM StoryLoader::Request(HWND window, UINT message, const Text& assetFolder,
                            bool withDesktopPictures) {
  WPARAM number = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Numbers start at 1. Requests 1 then 2 made before the worker wakes replace the pending job,
    // so only job 2 is read.
    number = ++latest_;
    pending_ = Job{window, message, assetFolder, withDesktopPictures, number};
    // An earlier book left untaken is dropped, since Take would refuse its number anyway.
    read_.reset();
  }
  if (!worker_.joinable()) {
    try {
      worker_ = start_([this] { Run(); });
    } catch (const std::system_error&) {
      // No worker to be had: the book is read here, and handed out as ever.
      std::optional<Job> job;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        job.swap(pending_);
      }
      // Read runs on the caller's thread here; its message is queued by PostMessageA, so the
      // window sees it only after Request has returned the number.
      if (job) Read(*job);
      return number;
    }
  }
  wake_.notify_one();
  return number;
}

std::shared_ptr<const StoryBook> StoryLoader::Take(WPARAM request) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // readFor_ says which request read_ belongs to, and latest_ refuses a superseded one. Moving
  // leaves read_ null, so a second Take of the same number gets nullptr.
  if (request != readFor_ || request != latest_) return nullptr;
  return std::move(read_);
}

void StoryLoader::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate also covers a notify sent before the worker began to wait.
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      job = std::move(*pending_);
      pending_.reset();
    }
    if (!Read(job)) return;
  }
}

bool StoryLoader::Read(const Job& job) {
  // The lock is not held while reading: a request meanwhile only leaves the
  // next job.
  std::shared_ptr<const StoryBook> book = reader_(job.assetFolder, job.withDesktopPictures);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Once stopping, the book is dropped and no message is posted, and the false return ends Run.
    if (stopping_) return false;
    if (job.number != latest_) return true;  // no longer wanted
    read_ = std::move(book);
    readFor_ = job.number;
  }
  // Posted outside the lock. wParam carries the number the window passes back to Take.
  PostMessageA(job.window, job.message, job.number, 0);
  return true;
}
