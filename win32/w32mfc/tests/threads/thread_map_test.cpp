// The per-thread map of window objects: a handle of another thread is not
// in this thread's map, and this thread cannot subclass its window.
#include <gtest/gtest.h>

#include <thread>

#include "w32mfc/w32mfc.h"

namespace {

TEST(WindowObjects, AHandleOfAnotherThreadIsNotInThisThreadsMap) {
  HWND other = nullptr;
  bool foundThere = false;
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE checked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread thread([&] {
    CWnd window;
    if (window.CreateEx(0, nullptr, "other thread", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr)) {
      other = window.m_hWnd;
      foundThere = CWnd::FromHandlePermanent(other) == &window;
    }
    SetEvent(made);
    WaitForSingleObject(checked, INFINITE);
  });
  WaitForSingleObject(made, INFINITE);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(foundThere);
  EXPECT_EQ(CWnd::FromHandlePermanent(other), nullptr);
  // This thread gets a temporary object of its own for the handle.
  CWnd* temporary = CWnd::FromHandle(other);
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->m_hWnd, other);
  CWnd::DeleteTempMap();
  // Nor can this thread subclass it: its messages go to its own thread.
  CWnd intruder;
  EXPECT_FALSE(intruder.SubclassWindow(other));
  SetEvent(checked);
  thread.join();
  EXPECT_FALSE(IsWindow(other));
  CloseHandle(made);
  CloseHandle(checked);
}

}  // namespace
