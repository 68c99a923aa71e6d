// Starting a worker thread. std::thread's constructor throws std::system_error
// where the system cannot make one (no memory for its stack, too many
// threads): a worker that is started this way catches it and goes without
// the thread, doing the work on the spot or not at all. A test hands in a
// starter that fails as the system would.
#pragma once

#include <functional>
#include <thread>
#include <utility>

using ThreadStarter = std::thread (*)(std::function<void()> body);

inline std::thread StartThread(std::function<void()> body) { return std::thread(std::move(body)); }
