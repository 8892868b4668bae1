// The session frame window: styles from the window flags, the system
// default size and position, sizes and positions in cells and pixels, the
// non-client extent, owner-relative placement, icons from a named library,
// the OS levels that refuse Unicode sessions, the engine-wide libraries
// freed with the last frame, and raising the frame from another thread.
#include <fstream>
#include <thread>

#include "display_api.h"
#include "frame_fixture.h"
#include "raster_fixture.h"
#include "registry_keeper.h"
#include "w32base/testapi.h"

namespace {

using md10_test::clientOrigin;
using md10_test::clientSize;
using md10_test::exStyleOf;
using md10_test::FrameSession;
using md10_test::ModulePath;
using md10_test::styleOf;

// The width is columns times cell width, 80 x 8 = 640. The height adds the line spacing to each
// row: 24 x (16 + 3) = 456, and the odd spacing of 3 brings one more pixel, 457. The even spacing
// of 4 brings none: 2 x (16 + 4) = 40.
TEST(FrameExtent, CellsGiveTheClientSizeOfTheCellFormula) {
  const SIZE s = MdwCellClientSize(80, 24, 8, 16, 3);
  EXPECT_EQ(s.cx, 640);
  EXPECT_EQ(s.cy, 457);
  EXPECT_EQ(MdwCellClientSize(10, 2, 8, 16, 4).cy, 40);
}

TEST(FrameExtent, TheNonClientExtentBySizingTitleLevelAndFlatClient) {
  MdSessionDrawing d{};
  // The sizes differ so that a swapped index shows in the sums. Vertical and horizontal values are
  // apart: a sizing frame counts 4 high and 5 wide per side, a border 1 and 2, a dialog frame 3
  // and 6. With every bar the height is 50 + 19 title + 20 menu + 17 scroll bar + 21 status line +
  // 8 frame = 135.
  const int metrics[MD_METRIC_COUNT] = {19, 20, 17, 16, 4, 5, 1, 2, 3, 6};
  std::memcpy(d.metrics, metrics, sizeof metrics);
  d.statusLineHeight = 21;
  MdWindowInfo info{};
  const WORD bars = MD_WINDOW_NO_MENU | MD_WINDOW_NO_HSCROLL | MD_WINDOW_NO_VSCROLL | MD_WINDOW_NO_STATUS;
  const struct {
    WORD flags;
    WORD level;
    char clientEdge;
    int w, h;
  } cases[] = {
      // Sizable: 2 x frame; fixed: 2 x border; level 400 adds the client edge.
      {bars, 351, 0, 100 + 10, 50 + 19 + 8},
      {bars | MD_WINDOW_FIXED_BORDER, 351, 0, 100 + 4, 50 + 19 + 2},
      {bars | MD_WINDOW_NO_TITLE, 351, 0, 110, 58},
      {bars, 400, 0, 114, 81},
      {bars, 400, 'S', 110, 77},
      // Fixed with a title at 400: dialog frames in place of borders.
      {bars | MD_WINDOW_FIXED_BORDER, 400, 0, 100 + 4 + 4 + 12 - 4, 50 + 19 + 2 + 4 + 6 - 2},
      {bars | MD_WINDOW_FIXED_BORDER, 400, 'S', 100 + 4 + 12 - 4, 50 + 19 + 2 + 6 - 2},
      // Fixed without a title, flat: the borders are taken off again.
      {bars | MD_WINDOW_FIXED_BORDER | MD_WINDOW_NO_TITLE, 400, 'S', 100, 50},
      {bars | MD_WINDOW_FIXED_BORDER | MD_WINDOW_NO_TITLE, 400, 0, 108, 56},
      // Every bar.
      {0, 351, 0, 100 + 16 + 10, 50 + 19 + 20 + 17 + 21 + 8},
  };
  // The OS level belongs to the whole engine, so it is put back after the loop. The checks inside
  // are EXPECT, which go on after a failure, so the restore is reached.
  const WORD saved = MdwState().osLevel;
  for (const auto& c : cases) {
    MdwState().osLevel = c.level;
    info.clientEdge = c.clientEdge;
    // Width and height go in as the client size and come out as the frame size, so they must start
    // afresh for each case.
    int w = 100, h = 50;
    MdwAddFrameExtent(&d, &info, c.flags, &w, &h);
    EXPECT_EQ(w, c.w) << std::hex << c.flags << " " << std::dec << c.level << c.clientEdge;
    EXPECT_EQ(h, c.h) << std::hex << c.flags << " " << std::dec << c.level << c.clientEdge;
  }
  MdwState().osLevel = saved;
}

TEST(FrameWindow, StylesFollowTheWindowFlags) {
  const DWORD all = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
  const struct {
    MdWindowInfoSwitch which;
    char letter;
    // The bits of frameOff must all be clear and those of frameOn all set. Taking the title bar
    // away also takes the system menu and both size boxes, while the sizing border stays.
    DWORD frameOff, frameOn, exOn, clientOff, clientExOn;
  } cases[] = {
      {MD_SW_COUNT, 0, 0, all, 0, 0, WS_EX_CLIENTEDGE},
      {MD_SW_TOPMOST, 'Y', 0, all, WS_EX_TOPMOST, 0, WS_EX_CLIENTEDGE},
      {MD_SW_MAXBOX, 'N', WS_MAXIMIZEBOX, all & ~WS_MAXIMIZEBOX, 0, 0, WS_EX_CLIENTEDGE},
      {MD_SW_MINBOX, 'N', WS_MINIMIZEBOX, all & ~WS_MINIMIZEBOX, 0, 0, WS_EX_CLIENTEDGE},
      {MD_SW_SYSMENU, 'N', WS_SYSMENU, all & ~WS_SYSMENU, 0, 0, WS_EX_CLIENTEDGE},
      {MD_SW_SIZEB, 'N', WS_THICKFRAME, all & ~WS_THICKFRAME, 0, 0, WS_EX_CLIENTEDGE},
      {MD_SW_TTLBAR, 'N', WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, WS_THICKFRAME, 0, 0,
       WS_EX_CLIENTEDGE},
      {MD_SW_HSCRLBAR, 'N', 0, all, 0, WS_HSCROLL, WS_EX_CLIENTEDGE},
      {MD_SW_VSCRLBAR, 'N', 0, all, 0, WS_VSCROLL, WS_EX_CLIENTEDGE},
  };
  for (const auto& c : cases) {
    FrameSession s;
    // MD_SW_COUNT marks the row that tests the defaults. It is no index into the switches, so
    // nothing is set for it.
    if (c.which != MD_SW_COUNT) s.setSwitch(c.which, c.letter);
    ASSERT_EQ(s.create(), 0) << int(c.which);
    const DWORD style = styleOf(s->frameWindow);
    EXPECT_EQ(style & c.frameOn, c.frameOn) << int(c.which);
    EXPECT_EQ(style & c.frameOff, 0u) << int(c.which);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_EQ(exStyleOf(s->frameWindow) & WS_EX_TOPMOST, c.exOn) << int(c.which);
    const DWORD client = styleOf(s->clientWindow);
    EXPECT_EQ(client & (WS_HSCROLL | WS_VSCROLL), (WS_HSCROLL | WS_VSCROLL) & ~c.clientOff) << int(c.which);
    EXPECT_EQ(client & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(exStyleOf(s->clientWindow), c.clientExOn) << int(c.which);
    EXPECT_EQ(GetDlgCtrlID(s->clientWindow), 2);
  }
  // No client edge, no status line.
  FrameSession s;
  s.info()->clientEdge = 'N';
  s.setSwitch(MD_SW_INDICATE, 'N');
  ASSERT_EQ(s.create(), 0);
  EXPECT_EQ(exStyleOf(s->clientWindow), 0u);
  EXPECT_EQ(s->drawing.statusLineHeight, 0);
  RECT client{};
  GetWindowRect(s->clientWindow, &client);
  // Without a status line the client window's outer height, scroll bar included, fills the frame's
  // client area from top to bottom.
  EXPECT_EQ(clientSize(s->frameWindow).cy, client.bottom - client.top);
}

TEST(FrameWindow, ZeroSizeAndZeroYTakeTheSystemDefaults) {
  FrameSession s;
  // Y is left at the zero of the fresh block. That alone selects the default position, and the X
  // of 100 is dropped with it.
  s.setPlace(MD_WIN_POSX, 100);
  ASSERT_EQ(s.create(), 0);
  RECT r{};
  GetWindowRect(s->frameWindow, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) * 3 / 4);
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN) * 3 / 4);
  // The default position of the layer cascades in steps of 26 pixels.
  EXPECT_NE(r.left, 100);
  EXPECT_EQ(r.left, r.top);
  EXPECT_EQ(r.left % 26, 0);
  // The client window's client size is stored back, the position cleared.
  EXPECT_EQ(s->initialWidth, clientSize(s->clientWindow).cx);
  EXPECT_EQ(s->initialHeight, clientSize(s->clientWindow).cy);
  EXPECT_EQ(s->initialX, 0);
}

TEST(FrameWindow, CellsAndPixelsPlaceTheClientArea) {
  for (const char border : {'Y', 'N'}) {
    FrameSession s;
    s.info()->menuBar = 'N';
    // The spacing is set in the window information and in the session alike, because the fixture
    // starts both at zero and the expected height is worked out with 3.
    s.info()->lineSize = 3;
    s->lineSpacing = 3;
    s.setSwitch(MD_SW_SIZEB, border);
    s.setPlace(MD_WIN_POSX, 100);
    s.setPlace(MD_WIN_POSY, 50);
    s.setPlace(MD_WIN_SIZEX, 80, true);
    s.setPlace(MD_WIN_SIZEY, 24, true);
    ASSERT_EQ(s.create(), 0);
    const SIZE want = MdwCellClientSize(80, 24, s->cellWidth, s->cellHeight, 3);
    // A cell width of zero would make the expected width zero too, and the comparison below would
    // then prove little.
    ASSERT_GT(s->cellWidth, 0);
    EXPECT_EQ(clientSize(s->clientWindow).cx, want.cx) << border;
    EXPECT_EQ(clientSize(s->clientWindow).cy, want.cy) << border;
    // The pixel position names the frame's client area: the frame goes
    // left and up by its frame or border width (a fixed frame with a title
    // has a dialog frame, which the rule does not count).
    const int dialog = border == 'N' ? GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXBORDER) : 0;
    const int dialogY = border == 'N' ? GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYBORDER) : 0;
    EXPECT_EQ(clientOrigin(s->frameWindow).x, 100 + dialog) << border;
    EXPECT_EQ(clientOrigin(s->frameWindow).y, 50 + dialogY) << border;
  }
  FrameSession s;
  // Cell positions count from 1 and name the frame's outer corner, unlike the pixel positions
  // above. Column 3 lies two cell widths from the left and row 2 one cell height from the top,
  // with no line spacing in this session.
  s.setPlace(MD_WIN_POSX, 3, true);
  s.setPlace(MD_WIN_POSY, 2, true);
  s.setPlace(MD_WIN_SIZEX, 300);
  s.setPlace(MD_WIN_SIZEY, 200);
  ASSERT_EQ(s.create(), 0);
  RECT r{};
  GetWindowRect(s->frameWindow, &r);
  EXPECT_EQ(r.left, 2 * s->cellWidth);
  EXPECT_EQ(r.top, s->cellHeight);
}

TEST(FrameWindow, ResizingShowingAndHiding) {
  FrameSession s;
  s.info()->menuBar = 'N';
  s.info()->lineSize = 2;
  s->lineSpacing = 2;
  ASSERT_EQ(s.create(), 0);
  // The first member tells the unit: 0 for cells, 1 for pixels. The others are column, row, width
  // and height.
  MdFramePlace cells{0, 3, 2, 40, 10};
  ASSERT_EQ(MdwResizeFrame(s.get(), &cells, MD_RESIZE_SIZE | MD_RESIZE_POSITION), 0);
  const SIZE want = MdwCellClientSize(40, 10, s->cellWidth, s->cellHeight, 2);
  EXPECT_EQ(clientSize(s->clientWindow).cx, want.cx);
  EXPECT_EQ(clientSize(s->clientWindow).cy, want.cy);
  RECT r{};
  GetWindowRect(s->frameWindow, &r);
  EXPECT_EQ(r.left, 2 * s->cellWidth);
  // Row 2 lies one whole row down, and a row is the cell height plus the spacing of 2.
  EXPECT_EQ(r.top, s->cellHeight + 2);
  MdFramePlace pixels{1, 70, 80, 300, 200};
  // The flags choose which half of the place counts, so the 300 x 200 is ignored here and the
  // frame keeps its size. A pixel position in this call names the frame's outer corner, where
  // creation takes it for the client area.
  ASSERT_EQ(MdwResizeFrame(s.get(), &pixels, MD_RESIZE_POSITION), 0);
  RECT moved{};
  GetWindowRect(s->frameWindow, &moved);
  EXPECT_EQ(moved.left, 70);
  EXPECT_EQ(moved.top, 80);
  EXPECT_EQ(moved.right - moved.left, r.right - r.left);
  ASSERT_EQ(MdwResizeFrame(s.get(), &pixels, MD_RESIZE_SIZE), 0);
  EXPECT_EQ(clientSize(s->clientWindow).cx, 300);
  EXPECT_EQ(clientSize(s->clientWindow).cy, 200);
  EXPECT_EQ(MdwShowFrameMinMax(s.get(), 1), 0);
  EXPECT_TRUE(IsZoomed(s->frameWindow));
  EXPECT_EQ(MdwShowFrameMinMax(s.get(), 0), 0);
  EXPECT_TRUE(IsIconic(s->frameWindow));
  EXPECT_EQ(MdwHideFrame(s.get()), 0);
  EXPECT_FALSE(IsWindowVisible(s->frameWindow));
  // The frame was maximized, then minimized, then hidden. Showing it normally must undo all three,
  // and not go back to the maximized state it had before it was minimized.
  EXPECT_EQ(MdwShowFrameNormal(s.get()), 0);
  EXPECT_TRUE(IsWindowVisible(s->frameWindow));
  EXPECT_FALSE(IsIconic(s->frameWindow) || IsZoomed(s->frameWindow));
  MdwRemoveCaption(s->frameWindow);
  EXPECT_EQ(styleOf(s->frameWindow) & (WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
}

TEST(FrameWindow, APlaceRelativeToTheOwnerIsInItsClientCoordinates) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 200, 100, 500, 400, nullptr, nullptr, nullptr,
                               nullptr);
  FrameSession s;
  // The open flag and the owner's handle go together with the SYNCPOS switch, which makes the
  // position count from the owner's client area and not from the screen.
  s->openFlags = DOLD_OPEN_OWNER;
  s->ownerWindow = owner;
  s.info()->menuBar = 'N';
  s.setSwitch(MD_SW_SYNCPOS, 'Y');
  s.setPlace(MD_WIN_POSX, 30);
  s.setPlace(MD_WIN_POSY, 20);
  s.setPlace(MD_WIN_SIZEX, 100);
  s.setPlace(MD_WIN_SIZEY, 80);
  ASSERT_EQ(s.create(), 0);
  EXPECT_EQ(GetWindow(s->frameWindow, GW_OWNER), owner);
  const POINT ownerClient = clientOrigin(owner);
  EXPECT_EQ(clientOrigin(s->frameWindow).x, ownerClient.x + 30);
  EXPECT_EQ(clientOrigin(s->frameWindow).y, ownerClient.y + 20);
  // The frame goes first, because destroying an owner also destroys the windows it owns, and the
  // session would be left with the handle of a dead window.
  MdwDestroyFrameWindow(s.get());
  DestroyWindow(owner);
}

class FrameIcons : public testing::Test {
 protected:
  ModulePath path_{"icons"};
};

TEST_F(FrameIcons, TheIconLibraryGetsDllUnlessItNamesAnExtension) {
  // The dot in the second name belongs to the folder, so the file still counts as having no
  // extension. The third name brings its own and keeps it.
  for (const char* name : {"md10icon", "C:\\some.folder\\md10icon", "md10icon.ocx"}) {
    FrameSession s;
    s.setText(MD_TX_ICONRSRC, name);
    s.info()->iconId = 100;
    ASSERT_EQ(s.create(), 0) << name;
    ASSERT_NE(s->drawing.iconLibrary, nullptr);
    EXPECT_EQ(SendMessageA(s->frameWindow, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(s->drawing.icon));
    // The default procedure kept both icons of WM_SETICON.
    EXPECT_EQ(DefWindowProcA(s->frameWindow, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(s->drawing.icon));
    EXPECT_EQ(DefWindowProcA(s->frameWindow, WM_GETICON, ICON_SMALL, 0),
              reinterpret_cast<LRESULT>(s->drawing.smallIcon));
    EXPECT_NE(s->drawing.icon, s->drawing.smallIcon);
    EXPECT_NE(GetModuleHandleA("md10icon"), nullptr);
    MdwDestroyFrameWindow(s.get());
    // The frame held the last reference to the library, so destroying the frame must unload it. A
    // leaked reference in one round would show here.
    EXPECT_EQ(GetModuleHandleA("md10icon"), nullptr) << name;
  }
}

TEST_F(FrameIcons, TheSessionIconDrawsItsImageThroughItsMask) {
  FrameSession s;
  s.setText(MD_TX_ICONRSRC, "md10icon");
  s.info()->iconId = 100;
  // Both icons must fit: the second starts at 60 and a 32-pixel icon ends at 92, inside the width
  // of 100.
  s.setPlace(MD_WIN_SIZEX, 100);
  s.setPlace(MD_WIN_SIZEY, 60);
  ASSERT_EQ(s.create(), 0);
  HDC dc = GetDC(s->clientWindow);
  // Grey is in neither icon, so a grey pixel after drawing means that the mask let the background
  // through.
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  const RECT all{0, 0, 100, 60};
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  ASSERT_TRUE(DrawIcon(dc, 10, 10, s->drawing.icon));
  ASSERT_TRUE(DrawIcon(dc, 60, 10, s->drawing.smallIcon));
  ReleaseDC(s->clientWindow, dc);
  const md10_test::Raster r = md10_test::windowRaster(s->clientWindow, "md10_frame_icon");
  EXPECT_EQ(r.at(10 + 16, 10 + 16), RGB(255, 0, 0));
  EXPECT_EQ(r.at(10 + 4, 10 + 4), RGB(255, 0, 0));
  EXPECT_EQ(r.at(10 + 3, 10 + 16), RGB(128, 128, 128));  // the mask's border
  EXPECT_EQ(r.at(10 + 28, 10 + 16), RGB(128, 128, 128));
  EXPECT_EQ(r.at(60 + 8, 10 + 8), RGB(0, 255, 0));
  EXPECT_EQ(r.at(60 + 12, 10 + 8), RGB(128, 128, 128));
}

TEST_F(FrameIcons, AMissingLibraryOrIconFailsWithMinus2AndLeavesNoFrame) {
  // The long names test the path limit of 260 characters with its terminator. A name of 256 or 259
  // letters fits until ".dll" is added, and the last is too long as it stands.
  const struct {
    std::string name;
    WORD id;
  } cases[] = {{"md10nothere", 100},         {"md10icon", 101},
               {"md10iconpart", 100},        {std::string(256, 'a'), 100},
               {std::string(259, 'a'), 100}, {std::string(300, 'a') + ".dll", 100}};
  for (const auto& c : cases) {
    FrameSession s;
    s.setText(MD_TX_ICONRSRC, c.name);
    s.info()->iconId = c.id;
    EXPECT_EQ(s.create(), -2) << c.name.size() << c.name.substr(0, 12);
    EXPECT_EQ(s->frameWindow, nullptr);
    EXPECT_EQ(s->drawing.iconLibrary, nullptr);
    // With icon 101 the library itself loads and the icon is not found, so the failing path has to
    // free the library again.
    EXPECT_EQ(GetModuleHandleA("md10icon"), nullptr);
  }
}

TEST(FrameWindow, WithoutAnIconLibraryTheApplicationIconServes) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  // The stock icon is shared, so loading it again gives the same handle and the two can be
  // compared.
  EXPECT_EQ(s->drawing.icon, LoadIconA(nullptr, IDI_APPLICATION));
  EXPECT_EQ(SendMessageA(s->frameWindow, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(s->drawing.icon));
}

// The engine's OS level after the layer reports another version.
void setVersion(DWORD major, DWORD minor, DWORD platform) {
  ZunTestSetVersion(major, minor, 1000, platform, "", 1, 0);
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  // The engine keeps its level in its state, so a new version report has to be turned into a level
  // here before a frame is created.
  MdwState().osLevel = MdwOsLevel(GetVersion(), info.dwPlatformId);
}

TEST(FrameWindow, AUnicodeSessionNeedsAnOsLevelThatShowsIt) {
  // Level 410 is refused while 405 passes, so the rule cannot be a plain minimum level. NT 4.0
  // gets 405 to tell it from the other 4.0 platform at 400.
  const struct {
    DWORD major, minor, platform;
    WORD level;
    LONG result;
  } cases[] = {{4, 10, VER_PLATFORM_WIN32_WINDOWS, 410, -3},
               {4, 0, VER_PLATFORM_WIN32_WINDOWS, 400, -3},
               {4, 0, VER_PLATFORM_WIN32_NT, 405, 0},
               {5, 0, VER_PLATFORM_WIN32_NT, 500, 0}};
  for (const auto& c : cases) {
    setVersion(c.major, c.minor, c.platform);
    ASSERT_EQ(MdwState().osLevel, c.level);
    FrameSession s;
    s->codeKind = MD_CODE_KIND_UNICODE;
    EXPECT_EQ(s.create(), c.result) << c.level;
    EXPECT_EQ(s->frameWindow != nullptr, c.result == 0) << c.level;
    if (c.result == 0) {
      EXPECT_TRUE(IsWindowUnicode(s->frameWindow));
    }
  }
  ZunTestResetVersion();
  // This leaves the engine at the level of NT 5.1 for later tests. The reset after it changes the
  // layer's report, not the stored level.
  setVersion(5, 1, VER_PLATFORM_WIN32_NT);
  ZunTestResetVersion();
}

TEST(FrameWindow, BringingToTheForegroundFromAnotherThreadsForeground) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  std::thread other([] {
    HWND w = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
    SetForegroundWindow(w);
    EXPECT_EQ(GetForegroundWindow(), w);
    // The loop takes what is waiting and does not block, so the thread can end and be joined.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  });
  other.join();
  ASSERT_NE(GetForegroundWindow(), s->frameWindow);
  MdwBringToForeground(s.get());
  EXPECT_EQ(GetForegroundWindow(), s->frameWindow);
  // Focus is kept per thread, so this shows that the calling thread received the keyboard as well
  // as the foreground.
  EXPECT_EQ(GetFocus(), s->frameWindow);
}

// Display sessions through the API: the libraries of VUD records stay while
// a frame is left and go with the last one.
class SharedLibraries : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::string(ZUN_TEST_OUT_DIR) + "/md10_frames_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("mkdir -p '" + dir_ + "'").c_str());
    std::ofstream(dir_ + "/w.wdi") << "TITLE \"vud\"\r\n";
    MdfInstallDispatchers();
  }
  void TearDown() override {
    // The registry rows must be back before the reload, which reads the font settings from them.
    registry_.restore();
    ZunTestReloadFontSettings();
  }
  WCT* open(MpFeedbackArea& f) {
    DoldOpenArea area{};
    // Code type 5 opens a session with VUD records, which needs the shared libraries and the
    // special faces.
    area.codeType = 5;
    return DoldOpenEx(&area, &f, (dir_ + "/w.wdi").c_str(), nullptr);
  }
  // A failed open returns -1 as a pointer, so a test for null would miss it.
  static bool failed(WCT* s) { return s == reinterpret_cast<WCT*>(-1); }
  std::string dir_;
  zun_test::RegistryKeeper registry_;
};

TEST_F(SharedLibraries, TheLastOfThreeSessionsFreesThem) {
  MpFeedbackArea f{};
  WCT* sessions[3];
  for (WCT*& s : sessions) {
    s = open(f);
    ASSERT_FALSE(failed(s)) << f.returnCode[0] << f.returnCode[1];
  }
  // The special faces are aliased to the IPA Gothic face in the default home.
  EXPECT_NE(sessions[0]->drawing.specialFonts[0], nullptr);
  // A VUD character's display information: the library opens a conversion
  // of its own, which must go with it.
  BYTE shown[2] = {};
  BYTE kind = 9;
  EXPECT_EQ(MdwVudCharInfo(sessions[0]->conversion, 0x4040, shown, &kind), 0);
  // Two closes leave one user, and both libraries must still be loaded after each of them.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DoldCloseEx(sessions[i], &f), 0);
    EXPECT_NE(GetModuleHandleA("Q9TVICNV"), nullptr) << i;
    EXPECT_NE(GetModuleHandleA("j9nfdsp"), nullptr) << i;
  }
  EXPECT_EQ(DoldCloseEx(sessions[2], &f), 0);
  EXPECT_EQ(GetModuleHandleA("Q9TVICNV"), nullptr);
  EXPECT_EQ(GetModuleHandleA("j9nfdsp"), nullptr);
}

TEST_F(SharedLibraries, WithoutTheAliasRowsTheSpecialFacesFailTheFrame) {
  const char* aliases = "SOFTWARE\\ZUN\\Fonts\\Aliases";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, aliases, 0, KEY_ALL_ACCESS, &key), 0);
  char name[64];
  int deleted = 0;
  for (;;) {
    DWORD length = sizeof name;
    // Index 0 is read each time because deleting a value moves the next one into its place.
    // Counting upward would skip rows.
    if (RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
    // The value is saved before it is deleted, so that TearDown can restore it.
    registry_.keep(aliases, name);
    ASSERT_EQ(RegDeleteValueA(key, name), 0);
    ++deleted;
  }
  EXPECT_EQ(deleted, 6);
  RegCloseKey(key);
  ZunTestReloadFontSettings();
  MpFeedbackArea f{};
  EXPECT_TRUE(failed(open(f)));
  // The return code is two characters, so its length is given explicitly.
  EXPECT_EQ(std::string(f.returnCode, 2), "10");
  EXPECT_EQ(MdwState().sessions.first, nullptr);
  // The failed frame was the only one: its libraries went with it, and a
  // session without VUD records needs no special face.
  EXPECT_EQ(GetModuleHandleA("j9nfdsp"), nullptr);
  DoldOpenArea area{};
  area.codeType = 1;
  WCT* plain = DoldOpenEx(&area, &f, (dir_ + "/w.wdi").c_str(), nullptr);
  ASSERT_FALSE(failed(plain)) << std::string(f.returnCode, 2);
  EXPECT_EQ(DoldCloseEx(plain, &f), 0);
}

}  // namespace
