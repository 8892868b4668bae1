// Test helper: whether a call waits for one of the platform layer's locks,
// seen by holding the lock on this thread while another thread makes it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "q9tvmp12/q9tvmp12.h"

// A call that takes no lock is over long before the time given; one that
// takes the held lock finishes only after the release.
inline bool waitsForLock(int lock, const std::function<void()>& call,
                         std::chrono::milliseconds patience = std::chrono::milliseconds(250)) {
  ExMpModLockThread(lock);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const bool waited = !done;
  ExMpModUnlockThread(lock);
  worker.join();
  return waited;
}
