// The threads that make the gallery's thumbnails: a list of what is wanted,
// most wanted first, that the window replaces as it scrolls, and a few
// threads that take from its front. What a thread does with a request (look
// in the index, read and decode the file, hand the thumbnail to the window)
// is the job it is given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "services/picture/shown_size.h"
#include "services/text.h"

struct ThumbnailRequest {
  Text path;
  std::int32_t width = 0;  // the box
  std::int32_t height = 0;
  friend bool operator==(const ThumbnailRequest&, const ThumbnailRequest&) = default;
};

class ThumbnailWorkers {
 public:
  // Runs on a worker for each request taken; stop is set once the workers
  // are stopped, and a job under way then ends as soon as it can.
  using Job = std::function<void(const ThumbnailRequest& request, const CancelFlag& stop)>;
  // Runs first on each worker (to lower its priority, say).
  using Start = std::function<void()>;

  // Up to threads workers (at least one); fewer where the system gives no
  // more, and none at all means nothing is ever made.
  ThumbnailWorkers(unsigned threads, Job job, Start start = {});
  // Stops the workers and waits for them.
  ~ThumbnailWorkers();
  ThumbnailWorkers(const ThumbnailWorkers&) = delete;
  ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

  // What is wanted now, most wanted first, in place of what was waiting;
  // the requests under way go on.
  void Want(std::vector<ThumbnailRequest> requests);
  // Sets stop for the jobs under way and waits for them; nothing runs after.
  void Stop();
  std::size_t threads() const { return threads_.size(); }

 private:
  void Work();

  Job job_;
  Start start_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<ThumbnailRequest> waiting_;
  bool stopping_ = false;
  CancelFlag stop_{false};
  std::vector<std::thread> threads_;
};
