/*
 * Worker threads take thumbnail requests from the front of one shared queue, which Want replaces
 * whole. Each worker runs the start hook once, then sleeps on wake_ until a request or stopping_.
 * Stop sets stopping_ under the lock and stop_ for jobs under way, then joins every worker.
 */
#include "catalog/thumbnail_workers.h"

#include <system_error>

ThumbnailWorkers::ThumbnailWorkers(unsigned threads, Job job, Start start)
    : job_(std::move(job)), start_(std::move(start)) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Keeps the threads made so far, possibly none, so no request is then ever taken.
      break;  // as many as the system gives
    }
  }
}

ThumbnailWorkers::~ThumbnailWorkers() { Stop(); }

void ThumbnailWorkers::Want(std::vector<ThumbnailRequest> requests) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return;
    waiting_.assign(std::make_move_iterator(requests.begin()),
                    std::make_move_iterator(requests.end()));
  }
  wake_.notify_all();
}

void ThumbnailWorkers::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    waiting_.clear();
  }
  stop_.store(true);
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void ThumbnailWorkers::Work() {
  if (start_) start_();
  for (;;) {
    ThumbnailRequest request;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
      // Checked before the queue, so a request left waiting is never started once stopping.
      if (stopping_) return;
      request = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Run outside the lock, so Want and the other workers go on meanwhile.
    job_(request, stop_);
  }
}
