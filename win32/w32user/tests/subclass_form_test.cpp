// Subclassing through the A setter: a control's own (Unicode) procedure
// put back with SetWindowLongPtrA stays a Unicode procedure, for that
// window and for every other procedure that passes messages on to it.
#include <gtest/gtest.h>

#include <string>

#include "w32user/w32user.h"

namespace {

WNDPROC formerProcedure = nullptr;

LRESULT CALLBACK passOn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcA(formerProcedure, hwnd, msg, wp, lp);
}

TEST(SubclassForms, AControlsProcedurePutBackByTheASetterKeepsItsUnicodeForm) {
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND first = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 12, parent, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 20, 50, 12, parent, nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindowUnicode(first));

  // Subclassed and unsubclassed through the A setter.
  formerProcedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(passOn)));
  SetWindowLongPtrA(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(formerProcedure));
  EXPECT_TRUE(IsWindowUnicode(first));

  // Another edit subclassed the same way still gets its texts converted.
  formerProcedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(second, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(passOn)));
  const std::string text = "\x8C\xA9\x90\xCF";  // 見積 in code page 932
  ASSERT_TRUE(SetWindowTextA(second, text.c_str()));
  char read[16] = {};
  EXPECT_EQ(GetWindowTextA(second, read, sizeof read), 4);
  EXPECT_EQ(std::string(read), text);
  EXPECT_TRUE(DestroyWindow(parent));
}

}  // namespace
