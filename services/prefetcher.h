// One worker that makes results ahead of being asked for them: the caller
// names the requests it wants ready, the worker makes them one after the
// other, and the caller takes a result when it comes to need it.
//
// Only results of the requests wanted last are kept; work on a request no
// longer wanted is cancelled (its flag is set, and what it makes is let go).
// The lock is held only to hand requests and results over: never while a
// result is made, nor while one is let go, so a caller never waits for the
// work. Results are let go on the caller's thread, except those of work
// cancelled while under way, which the worker lets go. Where no worker can
// be made, nothing is made ahead: the caller makes what it needs when it
// needs it, and the next Want tries again.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "services/thread_starter.h"

template <typename Request, typename Result>
class Prefetcher {
 public:
  // Makes the result of a request on the worker; nothing when there is none
  // to be had. `cancelled` is set once the request is no longer wanted: the
  // work may end early then, and what it gives is let go.
  using Work = std::function<std::optional<Result>(const Request& request,
                                                   const std::atomic<bool>& cancelled)>;

  // The worker starts with the first request (through `start`) and runs
  // `onStart` first (to lower its priority, say).
  explicit Prefetcher(Work work, std::function<void()> onStart = {},
                      ThreadStarter start = StartThread)
      : work_(std::move(work)), onStart_(std::move(onStart)), start_(start) {}
  // Cancels the work under way and waits for the worker to end.
  ~Prefetcher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      if (current_) current_->cancelled.store(true);
      queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Keeps only what is wanted: work on any other request is cancelled, its
  // results let go. Nothing new is started.
  void Retain(const std::vector<Request>& wanted) {
    std::vector<Result> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      DropUnwanted(wanted, dropped);
    }
  }

  // Retain, then the wanted requests that are neither made nor under way are
  // made, in their order.
  void Want(const std::vector<Request>& wanted) {
    std::vector<Result> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      DropUnwanted(wanted, dropped);
      for (const Request& request : wanted) {
        const bool made = std::any_of(made_.begin(), made_.end(),
                                      [&](const auto& kept) { return kept.first == request; });
        const bool underWay = current_ && current_->request == request && !current_->cancelled;
        const bool queued = std::find(queue_.begin(), queue_.end(), request) != queue_.end();
        if (!made && !underWay && !queued) queue_.push_back(request);
      }
      if (!queue_.empty() && !worker_.joinable()) {
        try {
          worker_ = start_([this] { Run(); });
        } catch (const std::system_error&) {
          queue_.clear();  // no worker to make them
        }
      }
    }
    wake_.notify_all();
  }

  // The result made for the request, which is kept no longer; nothing when it
  // is not made. Work on it under way is cancelled: the caller makes it
  // itself rather than wait.
  std::optional<Result> Take(const Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto kept = made_.begin(); kept != made_.end(); ++kept) {
      if (kept->first == request) {
        std::optional<Result> result(std::move(kept->second));
        made_.erase(kept);
        return result;
      }
    }
    if (current_ && current_->request == request) current_->cancelled.store(true);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), request), queue_.end());
    return std::nullopt;
  }

  // A result the caller made itself, kept as if the worker had made it: work
  // on the request is dropped, and a result already made stays instead. The
  // caller gives only what it wants; the next Want or Retain keeps it only
  // while it is wanted.
  void Give(const Request& request, Result result) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool made = std::any_of(made_.begin(), made_.end(),
                                  [&](const auto& kept) { return kept.first == request; });
    if (made) return;  // `result` goes after the lock
    if (current_ && current_->request == request) current_->cancelled.store(true);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), request), queue_.end());
    made_.emplace_back(request, std::move(result));
    if (queue_.empty() && !current_) idle_.notify_all();
  }

  // Waits until nothing is queued or under way.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !current_; });
  }
  bool Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty() && !current_;
  }
  // How many results are kept.
  std::size_t Kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_.size();
  }

 private:
  struct Job {
    explicit Job(Request r) : request(std::move(r)) {}
    Request request;
    std::atomic<bool> cancelled = false;
  };

  static bool Among(const std::vector<Request>& wanted, const Request& request) {
    return std::find(wanted.begin(), wanted.end(), request) != wanted.end();
  }

  // Under the lock; the results go to `dropped`, let go after it.
  void DropUnwanted(const std::vector<Request>& wanted, std::vector<Result>& dropped) {
    if (current_ && !Among(wanted, current_->request)) current_->cancelled.store(true);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [&](const Request& request) { return !Among(wanted, request); }),
                 queue_.end());
    for (auto kept = made_.begin(); kept != made_.end();) {
      if (Among(wanted, kept->first)) {
        ++kept;
      } else {
        dropped.push_back(std::move(kept->second));
        kept = made_.erase(kept);
      }
    }
  }

  void Run() {
    if (onStart_) onStart_();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      auto job = std::make_shared<Job>(std::move(queue_.front()));
      queue_.pop_front();
      current_ = job;
      lock.unlock();
      std::optional<Result> result = work_(job->request, job->cancelled);
      lock.lock();
      current_.reset();
      if (result && !job->cancelled.load() && !stopping_) {
        made_.emplace_back(std::move(job->request), std::move(*result));
        result.reset();
      }
      if (result) {  // cancelled meanwhile: let go without the lock
        lock.unlock();
        result.reset();
        lock.lock();
      }
      if (queue_.empty()) idle_.notify_all();
    }
    current_.reset();
    idle_.notify_all();
  }

  const Work work_;
  const std::function<void()> onStart_;
  const ThreadStarter start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Request> queue_;
  std::shared_ptr<Job> current_;
  std::vector<std::pair<Request, Result>> made_;
  bool stopping_ = false;
  // Started with the first request; the members above are made before it.
  std::thread worker_;
};
