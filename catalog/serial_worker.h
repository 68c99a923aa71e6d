// A thread of its own that does jobs one after another, in the order they are
// given: the index's writer, and the collection's keeper. No caller ever joins
// it; its owner's end waits for the jobs given before (a job that must end
// sooner watches a flag of its own).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWorker {
 public:
  using Job = std::function<void()>;

  SerialWorker() = default;
  // Does the jobs given before, then ends the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues a job; the thread starts with the first. Where no thread can be
  // made, the job is done on the spot, after those given before.
  void Add(Job job);
  // Waits until every job given before is done. Never from a job.
  void WaitIdle();
  // Whether a job is queued or under way.
  bool busy() const;

 private:
  void Run();
  // Does the queued jobs on the calling thread, one after another.
  void DrainHere(std::unique_lock<std::mutex>& hold);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool working_ = false;
  bool stopping_ = false;
  // Made last, with the members above ready for it.
  std::thread thread_;
};
