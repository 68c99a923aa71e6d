// The fingerprints of the pictures the user deleted, as the collection knows
// them right now: shared between the window and a keep under way, which asks
// it just before each write. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

class UnwantedSet {
 public:
  bool Contains(std::uint64_t fingerprint) const {
    std::lock_guard<std::mutex> hold(lock_);
    return fingerprints_.count(fingerprint) != 0;
  }
  // False where it was there already.
  bool Add(std::uint64_t fingerprint) {
    std::lock_guard<std::mutex> hold(lock_);
    return fingerprints_.insert(fingerprint).second;
  }
  void Remove(std::uint64_t fingerprint) {
    std::lock_guard<std::mutex> hold(lock_);
    fingerprints_.erase(fingerprint);
  }
  // Takes in every fingerprint of `more`.
  void AddAll(const std::set<std::uint64_t>& more) {
    std::lock_guard<std::mutex> hold(lock_);
    fingerprints_.insert(more.begin(), more.end());
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    fingerprints_.clear();
  }
  bool empty() const {
    std::lock_guard<std::mutex> hold(lock_);
    return fingerprints_.empty();
  }

 private:
  mutable std::mutex lock_;
  std::set<std::uint64_t> fingerprints_;
};
