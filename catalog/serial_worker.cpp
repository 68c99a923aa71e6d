#include "catalog/serial_worker.h"

#include <system_error>
#include <utility>

SerialWorker::~SerialWorker() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Jobs given while no thread could be made are done by now; any left are
  // done here.
  std::unique_lock<std::mutex> hold(lock_);
  DrainHere(hold);
}

void SerialWorker::Add(Job job) {
  std::unique_lock<std::mutex> hold(lock_);
  jobs_.push_back(std::move(job));
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the job is done now, in its turn.
      DrainHere(hold);
      return;
    }
  }
  hold.unlock();
  wake_.notify_one();
}

void SerialWorker::DrainHere(std::unique_lock<std::mutex>& hold) {
  // Another caller draining already does this one too.
  if (working_) {
    idle_.wait(hold, [this] { return !working_ && jobs_.empty(); });
    return;
  }
  while (!jobs_.empty()) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    working_ = true;
    hold.unlock();
    job();
    hold.lock();
    working_ = false;
  }
  idle_.notify_all();
}

void SerialWorker::WaitIdle() {
  std::unique_lock<std::mutex> hold(lock_);
  idle_.wait(hold, [this] { return !working_ && jobs_.empty(); });
}

bool SerialWorker::busy() const {
  std::lock_guard<std::mutex> hold(lock_);
  return working_ || !jobs_.empty();
}

void SerialWorker::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, every job done
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    working_ = true;
    hold.unlock();
    job();
    hold.lock();
    working_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}
