// Cursors and icons as handles, and the cursor's position inside the
// screen and its clipping rectangle.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "w32user/w32user.h"

namespace {

// Checks that cursor and icon handles keep their identity and kind, and that a cursor position is
// confined on each axis. The handle test feeds LoadImageA two 22-byte files from writeFile, which
// closes its temporary stream before the path is returned. Both tests put back the process-wide
// state they change: cursor, show count and clip.
std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(Cursors, SystemHandlesResourcesAndFiles) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorA(nullptr, IDC_IBEAM), arrow);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), arrow);  // same number, another kind
  EXPECT_TRUE(DestroyCursor(arrow));                      // shared: stays valid
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "NOSUCHICON"), nullptr);

  // An icon file: reserved 0, type 1, one image (and its directory entry).
  const std::string icon = writeFile("one.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
  const std::string notIcon = writeFile("one.bmp", "BM" + std::string(20, '\0'));
  HANDLE h = LoadImageA(nullptr, icon.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadImageA(nullptr, icon.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE), nullptr);  // not a cursor file
  // The error is read straight after the refused load, before another call can replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  EXPECT_EQ(LoadImageA(nullptr, notIcon.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(h)));
  // The first call ended the handle, so the second is refused; the shared arrow above behaves
  // differently.
  EXPECT_FALSE(DestroyIcon(static_cast<HICON>(h)));

  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  // ShowCursor returns the new count: 0 drops to -1, then returns to 0.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST(Cursors, PositionStaysInsideTheScreenAndTheClip) {
  POINT p;
  SetCursorPos(5000, -10);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, GetSystemMetrics(SM_CXSCREEN) - 1);
  EXPECT_EQ(p.y, 0);
  // Right and bottom are exclusive: x is pulled back to 199, and a y of 300 ends at 149.
  const RECT clip{100, 100, 200, 150};
  ClipCursor(&clip);
  GetCursorPos(&p);  // moved inside at once
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 100);
  SetCursorPos(120, 300);
  GetCursorPos(&p);
  EXPECT_EQ(p.y, 149);
  RECT got;
  GetClipCursor(&got);
  EXPECT_TRUE(EqualRect(&got, &clip));
  ClipCursor(nullptr);
  GetClipCursor(&got);
  EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace
