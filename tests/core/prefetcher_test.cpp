// The worker that makes results ahead: only what is wanted last is kept,
// work no longer wanted is cancelled, and the caller never waits for it.
// Also run under ThreadSanitizer (the tsan preset).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "services/prefetcher.h"
#include "tests/support/doctest.h"

namespace {

using Strings = std::vector<std::string>;

// A gate the work waits at for the requests it holds, until opened.
class Gate {
 public:
  void Hold(const std::string& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = request;
    reached_.notify_all();
    open_.wait(lock, [&] { return opened_; });
  }
  void WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_.wait(lock, [&] { return !held_.empty(); });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      opened_ = true;
    }
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_, open_;
  std::string held_;
  bool opened_ = false;
};

// Work that is held at "a" until its gate opens, and notes whether "a" saw
// itself cancelled and which requests it finished.
struct HeldAtA {
  Gate gate;
  std::atomic<bool> sawCancel{false};
  std::mutex finishedMutex;
  Strings finished;

  Prefetcher<std::string, std::string>::Work Work(std::string prefix = "") {
    return [this, prefix](const std::string& request,
                          const std::atomic<bool>& cancelled) -> std::optional<std::string> {
      if (request == "a") {
        gate.Hold(request);
        sawCancel = cancelled.load();
      }
      std::lock_guard<std::mutex> lock(finishedMutex);
      finished.push_back(request);
      return prefix + request;
    };
  }
  Strings Finished() {
    std::lock_guard<std::mutex> lock(finishedMutex);
    return finished;
  }
};

}  // namespace

TEST_CASE("PrefetcherMakesWhatIsWantedAndKeepsOnlyThat") {
  std::atomic<int> made{0};
  Prefetcher<std::string, std::string> prefetcher(
      [&](const std::string& request, const std::atomic<bool>&) -> std::optional<std::string> {
        ++made;
        if (request == "broken") return std::nullopt;
        return "picture " + request;
      });
  prefetcher.Want({"a", "b", "broken"});
  prefetcher.WaitIdle();
  CHECK_EQ(made.load(), 3);
  CHECK_EQ(prefetcher.Kept(), 2u);
  // Wanted again, made already: nothing is made twice.
  prefetcher.Want({"b", "a"});
  prefetcher.WaitIdle();
  CHECK_EQ(made.load(), 3);
  CHECK_EQ(prefetcher.Take("a"), std::optional<std::string>("picture a"));
  CHECK_FALSE(prefetcher.Take("a").has_value());  // taken once
  // A step elsewhere lets go of what is not wanted now.
  prefetcher.Retain({"c"});
  CHECK_EQ(prefetcher.Kept(), 0u);
  CHECK_FALSE(prefetcher.Take("b").has_value());
  CHECK(prefetcher.Idle());
}

TEST_CASE("PrefetcherCancelsWorkNoLongerWanted") {
  HeldAtA work;
  Prefetcher<std::string, std::string> prefetcher(work.Work());
  prefetcher.Want({"a", "b"});
  work.gate.WaitHeld();  // the worker is held inside the work for "a"
  CHECK_FALSE(prefetcher.Idle());
  // The caller steps elsewhere while "a" is under way: neither is wanted now.
  prefetcher.Want({"c", "d"});
  work.gate.Open();
  prefetcher.WaitIdle();
  CHECK(work.sawCancel.load());
  CHECK_FALSE(prefetcher.Take("a").has_value());  // made, but let go
  CHECK_FALSE(prefetcher.Take("b").has_value());  // never made
  CHECK_EQ(prefetcher.Take("c"), std::optional<std::string>("c"));
  CHECK_EQ(prefetcher.Take("d"), std::optional<std::string>("d"));
  CHECK_EQ(work.Finished(), (Strings{"a", "c", "d"}));
}

TEST_CASE("PrefetcherTakeOfWorkUnderWayCancelsItWithoutWaiting") {
  Gate gate;
  std::atomic<bool> sawCancel{false};
  Prefetcher<std::string, std::string> prefetcher(
      [&](const std::string& request,
          const std::atomic<bool>& cancelled) -> std::optional<std::string> {
        gate.Hold(request);
        sawCancel = cancelled.load();
        return request;
      });
  prefetcher.Want({"a"});
  gate.WaitHeld();
  // The worker is held, yet the caller is answered at once.
  CHECK_FALSE(prefetcher.Take("a").has_value());
  gate.Open();
  prefetcher.WaitIdle();
  CHECK(sawCancel.load());
  CHECK_EQ(prefetcher.Kept(), 0u);
}

// Taken while under way, then wanted again before that work ends: the
// cancelled work counts for nothing, and the request is made once more.
TEST_CASE("PrefetcherMakesAgainWhatIsWantedAfterItsWorkWasCancelled") {
  HeldAtA work;
  Prefetcher<std::string, std::string> prefetcher(work.Work());
  prefetcher.Want({"a"});
  work.gate.WaitHeld();
  CHECK_FALSE(prefetcher.Take("a").has_value());  // cancels the work held
  prefetcher.Want({"a"});
  work.gate.Open();
  prefetcher.WaitIdle();
  CHECK_EQ(work.Finished(), (Strings{"a", "a"}));
  CHECK_EQ(prefetcher.Take("a"), std::optional<std::string>("a"));
}

TEST_CASE("PrefetcherKeepsWhatTheCallerGivesInPlaceOfItsWork") {
  HeldAtA work;
  Prefetcher<std::string, std::string> prefetcher(work.Work("made "));
  prefetcher.Want({"a", "b", "c"});
  work.gate.WaitHeld();  // "a" under way, "b" and "c" queued
  // Given while under way and while queued: that work is dropped.
  prefetcher.Give("a", "given a");
  prefetcher.Give("b", "given b");
  CHECK_FALSE(prefetcher.Idle());  // "c" is still to be made
  work.gate.Open();
  prefetcher.WaitIdle();
  CHECK(work.sawCancel.load());
  // Wanted again: what was given is not made after all.
  prefetcher.Want({"a", "b", "c"});
  prefetcher.WaitIdle();
  CHECK_EQ(work.Finished(), (Strings{"a", "c"}));
  // One made already stays; a given one is let go when no longer wanted.
  prefetcher.Give("c", "given c");
  CHECK_EQ(prefetcher.Kept(), 3u);
  CHECK_EQ(prefetcher.Take("c"), std::optional<std::string>("made c"));
  CHECK_EQ(prefetcher.Take("a"), std::optional<std::string>("given a"));
  prefetcher.Retain({"c"});
  CHECK_EQ(prefetcher.Kept(), 0u);
  CHECK_FALSE(prefetcher.Take("b").has_value());
}

TEST_CASE("PrefetcherEndsWithWorkUnderWay") {
  Gate gate;
  std::atomic<const std::atomic<bool>*> underWay{nullptr};
  std::atomic<bool> sawCancel{false};
  std::thread opener;
  {
    Prefetcher<std::string, std::string> prefetcher(
        [&](const std::string& request,
            const std::atomic<bool>& cancelled) -> std::optional<std::string> {
          underWay = &cancelled;
          gate.Hold(request);
          sawCancel = cancelled.load();
          return request;
        });
    prefetcher.Want({"a", "b"});
    gate.WaitHeld();
    // Opens the gate only once the end has cancelled the work held there.
    opener = std::thread([&] {
      while (!underWay.load()->load()) std::this_thread::yield();
      gate.Open();
    });
  }  // waits for "a", cancelled; "b" is never made
  opener.join();
  CHECK(sawCancel.load());
}

TEST_CASE("PrefetcherUnderStepsKeepsAtMostTheWantedTwo") {
  std::atomic<int> started{0};
  std::atomic<bool> priorityLowered{false};
  Prefetcher<int, std::vector<int>> prefetcher(
      [&](const int& request,
          const std::atomic<bool>& cancelled) -> std::optional<std::vector<int>> {
        ++started;
        std::vector<int> result(1000, request);
        for (int i = 0; i < 1000 && !cancelled; ++i) result[static_cast<std::size_t>(i)] += i;
        return result;
      },
      [&] { priorityLowered = true; });
  // Steps through 50 pictures on a ring, as → and ← do, taking each one.
  int position = 0, taken = 0;
  for (int step = 0; step < 400; ++step) {
    position = (position + (step % 7 == 3 ? 49 : 1)) % 50;
    if (std::optional<std::vector<int>> result = prefetcher.Take(position)) {
      CHECK_EQ(result->front(), position);
      ++taken;
    }
    const std::vector<int> neighbours{(position + 49) % 50, (position + 1) % 50};
    prefetcher.Retain(neighbours);
    CHECK(prefetcher.Kept() <= 2u);
    prefetcher.Want(neighbours);
    if (step % 5 == 0) prefetcher.WaitIdle();
  }
  prefetcher.WaitIdle();
  CHECK(prefetcher.Kept() <= 2u);
  CHECK(taken > 0);
  CHECK(started.load() > 0);
  CHECK(priorityLowered.load());
}

namespace {

// Starts threads while the system has them: `g_threadsRefused` starts are
// refused first, as a system short of memory or threads refuses them.
std::atomic<int> g_threadsRefused{0};
std::thread StartUnlessRefused(std::function<void()> body) {
  if (g_threadsRefused.fetch_sub(1) > 0)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::move(body));
}

}  // namespace

// Without a worker nothing is made ahead and nothing waits for one: the
// caller is answered at once, and a later Want gets a worker again.
TEST_CASE("PrefetcherWithoutAWorkerMakesNothingAndTriesAgain") {
  std::atomic<int> made{0};
  g_threadsRefused = 2;
  Prefetcher<std::string, std::string> prefetcher(
      [&](const std::string& request, const std::atomic<bool>&) -> std::optional<std::string> {
        ++made;
        return request;
      },
      {}, StartUnlessRefused);
  for (int refused = 0; refused < 2; ++refused) {
    prefetcher.Want({"a", "b"});
    CHECK(prefetcher.Idle());
    prefetcher.WaitIdle();
    CHECK_EQ(prefetcher.Kept(), 0u);
    CHECK_FALSE(prefetcher.Take("a").has_value());
  }
  prefetcher.Want({"a", "b"});
  prefetcher.WaitIdle();
  CHECK_EQ(made.load(), 2);
  CHECK_EQ(prefetcher.Take("a"), std::optional<std::string>("a"));
}
