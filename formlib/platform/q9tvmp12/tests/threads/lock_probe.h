// Test helper: whether a call waits for one of the platform layer's locks,
// seen by holding the lock on this thread while another thread makes it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "q9tvmp12/q9tvmp12.h"
#include "w32base/testapi.h"

// Polls until the condition holds; a generous deadline only keeps a broken
// run from hanging (it fails the test).
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "the awaited event did not come";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The worker either finishes the call (it took no lock held here) or is
// seen waiting in a critical section (the held one: nothing else is held).
inline bool waitsForLock(int lock, const std::function<void()>& call) {
  ExMpModLockThread(lock);
  std::atomic<bool> done{false};
  std::atomic<DWORD> worker_id{0};
  std::thread worker([&] {
    worker_id = GetCurrentThreadId();
    call();
    done = true;
  });
  waitUntil([&] { return worker_id != 0; });
  bool waited = false;
  waitUntil([&] {
    waited = ZunTestThreadWaitsForCriticalSection(worker_id) != FALSE;
    return done || waited;
  });
  ExMpModUnlockThread(lock);
  worker.join();
  return waited;
}
