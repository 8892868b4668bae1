// The X11 presentation, judged from outside: each test runs its own Xvfb,
// the program under test as a child process with the presentation switched
// on (or not), and reads the X screen and window properties with the X
// tools, comparing images with ImageMagick.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "w32base/w32base.h"
#include "w32user/w32user.h"
#include "x_session.h"

using namespace zun_x11_test;


namespace {
// The program under test: w32x11_child_shown.
class Shown : public DrivenChild {
 public:
  Shown(const XServer* server, const std::vector<std::string>& extraEnv, const std::string& name)
      : DrivenChild(server, std::string(ZUN_TEST_OUT_DIR) + "/w32x11_child_shown", {}, extraEnv, name) {}
};


const std::vector<std::string> kOn = {"ZUN_PRESENTATION=x11"};

struct Box {
  long x = 0, y = 0, cx = 0, cy = 0;
};

// The windows file the program writes with "save": client areas on the
// screen of a, child and grand, and the child's and a's window rectangles.
std::map<std::string, Box> readWindows(const std::string& folder) {
  std::map<std::string, Box> boxes;
  std::ifstream f(folder + "/windows.txt");
  std::string name;
  Box b;
  while (f >> name >> b.x >> b.y >> b.cx >> b.cy) boxes[name] = b;
  return boxes;
}

std::string rect(long x0, long y0, long x1, long y1) {
  return " -draw 'rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
         std::to_string(y1) + "'";
}

std::string geometry(long x, long y) { return " -geometry +" + std::to_string(x) + "+" + std::to_string(y); }

// The parts the layer does not paint into a raster (the menu row, the
// child's edge and scroll bars, the grandchild's border), painted over in
// magenta on both images, and an extra box (the caret) if given.
std::string masks(const std::map<std::string, Box>& w, long ox, long oy, const std::string& extra = "") {
  const Box& a = w.at("a");
  const Box& cw = w.at("childwindow");
  const Box& g = w.at("grand");
  std::string m = " -fill magenta";
  m += rect(0, 0, a.cx - 1, (a.y - oy) - 1);
  m += rect(cw.x - ox, cw.y - oy, cw.x + cw.cx - 1 - ox, cw.y + cw.cy - 1 - oy) ;
  m += rect(g.x - 1 - ox, g.y - 1 - oy, g.x + g.cx - ox, g.y + g.cy - oy);
  return m + extra;
}

// Builds the composition of the three rasters at the layer's positions,
// each clipped to its parent's client area, and masks both it and the X
// image; answers the differing pixels.
long compareWithRasters(const Shown& p, const std::string& xImage, long ox, long oy, long width, long height,
                        const std::string& extraMask = "") {
  const std::string& d = p.folder();
  const auto w = readWindows(d);
  const Box& a = w.at("a");
  const Box& c = w.at("child");
  const Box& g = w.at("grand");
  // The grandchild's part inside the child's client area.
  const long gx1 = std::min(g.x + g.cx, c.x + c.cx), gy1 = std::min(g.y + g.cy, c.y + c.cy);
  const std::string grandCrop = "\\( '" + d + "/grand.png' -alpha off -crop " + std::to_string(gx1 - g.x) + "x" +
                                std::to_string(gy1 - g.y) + "+0+0 +repage \\)";
  const std::string composed = d + "/composed.png";
  const std::string masked = d + "/masked.png";
  run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:magenta \\( '" + d +
      "/a.png' -alpha off \\)" + geometry(a.x - ox, a.y - oy) + " -composite \\( '" + d +
      "/child.png' -alpha off \\)" + geometry(c.x - ox, c.y - oy) + " -composite " + grandCrop +
      geometry(g.x - ox, g.y - oy) + " -composite" + masks(w, ox, oy, extraMask) + " '" + composed + "'");
  run("convert '" + xImage + "' -alpha off" + masks(w, ox, oy, extraMask) + " '" + masked + "'");
  return differingPixels(composed, masked);
}

// "r,g,b" of one pixel of an image.
std::string pixel(const std::string& image, long x, long y) {
  const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  return run("convert '" + image + "' -format '%[fx:int(255*" + p + ".r+0.5)],%[fx:int(255*" + p +
             ".g+0.5)],%[fx:int(255*" + p + ".b+0.5)]' info:");
}

std::string colourOf(int index) {
  const DWORD c = GetSysColor(index);
  return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," + std::to_string((c >> 16) & 0xFF);
}

// The absolute position and size of an X window (xwininfo).
Box xGeometry(const std::string& id) {
  const std::string info = run("xwininfo -id " + id + " 2>/dev/null");
  Box b;
  auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1L : std::stol(info.substr(at + name.size()));
  };
  b.x = field("Absolute upper-left X:");
  b.y = field("Absolute upper-left Y:");
  b.cx = field("Width:");
  b.cy = field("Height:");
  return b;
}

int eventCount(DWORD id) {
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return 0;
  int count = 0;
  std::vector<BYTE> buffer(1 << 16);
  DWORD read = 0, needed = 0;
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      const char* source = reinterpret_cast<const char*>(r + 1);
      if (r->EventID == id && std::string(source) == "ZunUser") ++count;
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return count;
}

// Whether the process has gone (a zombie that nobody reaps has gone too).
bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return !(stat >> pidText >> name >> state) || state == "Z";
}

// A test process that dies before its X server's end takes the server
// with it: no Xvfb is left running (nor on the test's pipes).
TEST(Presentation, AnXServerEndsWithTheTestProcessThatStartedIt) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    close(report[0]);
    zun_test::ChildProcess server;
    server.start({"Xvfb", ":" + std::to_string(4000 + getpid() % 1000), "-nolisten", "tcp"});
    const pid_t pid = server.pid();
    [[maybe_unused]] ssize_t n = write(report[1], &pid, sizeof pid);
    pause();  // killed here
    _exit(0);
  }
  close(report[1]);
  pid_t server = -1;
  ASSERT_EQ(read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(report[0]);
  ASSERT_GT(server, 0);
  EXPECT_FALSE(processGone(server));
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  EXPECT_TRUE(waitFor([&] { return processGone(server); }));
}

TEST(Presentation, OffByDefaultShowsNothingAndLoadsNoPresentation) {
  XServer x;
  ASSERT_FALSE(x.display().empty());
  Shown p(&x, {}, "off");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(p.command("repaint"));
  EXPECT_EQ(windowId("\u5e33\u7968"), "");
  EXPECT_NE(run("xwininfo -root -children").find(" 0 children"), std::string::npos);
  // The presentation module is not loaded. (libX11 itself may be mapped:
  // Debian's cairo, under the drawing library, links it without using it.)
  const std::string maps = run("cat /proc/" + std::to_string(p.pid()) + "/maps");
  EXPECT_EQ(maps.find("/w32x11.so"), std::string::npos);
}

TEST(Presentation, WithoutADisplayStaysHeadlessAndLogsOnce) {
  const int before = eventCount(2010);
  Shown p(nullptr, {"ZUN_PRESENTATION=x11", "DISPLAY=:4093"}, "nodisplay");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(p.command("repaint"));
  ASSERT_TRUE(p.command("hide"));
  ASSERT_TRUE(p.command("show"));
  EXPECT_EQ(eventCount(2010), before + 1);
}

TEST(Presentation, ShowsTheComposedRastersAndFollowsRepaintsAndScrolling) {
  XServer x;
  Shown p(&x, kOn, "pixels");
  ASSERT_TRUE(p.ready());
  std::string id;
  ASSERT_TRUE(waitFor([&] { return !(id = windowId("\u5e33\u7968")).empty(); }));
  const Box g = xGeometry(id);
  const std::string shot = p.folder() + "/x.png";
  auto matches = [&] {
    return p.command("save " + p.folder()) && grabWindow(id, shot) &&
           compareWithRasters(p, shot, g.x, g.y, g.cx, g.cy) == 0;
  };
  ASSERT_TRUE(waitFor(matches)) << compareWithRasters(p, shot, g.x, g.y, g.cx, g.cy);
  // The menu row and the child's scroll bars lie where the layer's metrics
  // put them.
  const auto w = readWindows(p.folder());
  const Box& a = w.at("a");
  const Box& c = w.at("child");
  EXPECT_EQ(a.y - g.y, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(pixel(shot, g.cx - 3, 3), colourOf(COLOR_MENU));
  EXPECT_EQ(pixel(shot, c.x + c.cx - g.x + 3, c.y - g.y + 3), colourOf(COLOR_BTNFACE));
  EXPECT_EQ(pixel(shot, c.x - g.x + 3, c.y + c.cy - g.y + 3), colourOf(COLOR_BTNFACE));

  ASSERT_TRUE(p.command("repaint"));
  EXPECT_TRUE(waitFor(matches));
  ASSERT_TRUE(p.command("scroll"));
  EXPECT_TRUE(waitFor(matches));
}

TEST(Presentation, TheCaretBlinksInvertedInItsPlaceOnly) {
  XServer x;
  Shown p(&x, kOn, "caret");
  ASSERT_TRUE(p.ready());
  std::string id;
  ASSERT_TRUE(waitFor([&] { return !(id = windowId("\u5e33\u7968")).empty(); }));
  ASSERT_TRUE(p.command("caret"));
  ASSERT_TRUE(p.command("save " + p.folder()));
  const Box g = xGeometry(id);
  const auto w = readWindows(p.folder());
  const Box& c = w.at("child");
  // The caret: 4 x 16 at (60, 40) of the child's client area.
  const long cx = c.x + 60 - g.x, cy = c.y + 40 - g.y;
  const std::string crop = "-crop 4x16+" + std::to_string(cx) + "+" + std::to_string(cy) + " +repage";
  const std::string d = p.folder();
  run("convert '" + d + "/child.png' -alpha off -crop 4x16+60+40 +repage '" + d + "/off.png'");
  run("convert '" + d + "/off.png' -negate '" + d + "/on.png'");
  int on = 0, off = 0, other = 0;
  const UINT blink = GetCaretBlinkTime();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * blink * 2);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    const std::string shot = d + "/blink" + std::to_string(i) + ".png";
    ASSERT_TRUE(grabWindow(id, shot));
    run("convert '" + shot + "' -alpha off " + crop + " '" + d + "/here.png'");
    if (differingPixels(d + "/here.png", d + "/on.png") == 0) {
      ++on;
    } else if (differingPixels(d + "/here.png", d + "/off.png") == 0) {
      ++off;
    } else {
      ++other;
    }
    // Nowhere else does the caret show.
    EXPECT_EQ(compareWithRasters(p, shot, g.x, g.y, g.cx, g.cy,
                                 rect(cx, cy, cx + 3, cy + 15)),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(blink / 5));
  }
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
  EXPECT_EQ(other, 0);
}

TEST(Presentation, PlacesTitlesHidesAndRemovesTheXWindow) {
  XServer x;
  Shown p(&x, kOn, "geometry");
  ASSERT_TRUE(p.ready());
  std::string id;
  ASSERT_TRUE(waitFor([&] { return !(id = windowId("\u5e33\u7968")).empty(); }));
  ASSERT_TRUE(p.command("save " + p.folder()));
  const auto w = readWindows(p.folder());
  const Box& a = w.at("a");
  const Box& win = w.at("window");
  const Box g = xGeometry(id);
  // The inner rectangle: the menu row above the client area, no frame.
  EXPECT_EQ(g.x, a.x);
  EXPECT_EQ(g.y, a.y - GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(g.cx, a.cx);
  EXPECT_EQ(g.cy, a.cy + GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(g.x, win.x + GetSystemMetrics(SM_CXFRAME));
  EXPECT_NE(run("xprop -id " + id + " _NET_WM_NAME").find("\"\u5e33\u7968\""), std::string::npos);
  EXPECT_NE(run("xprop -id " + id + " WM_NAME").find("\u5e33\u7968"), std::string::npos);
  ASSERT_TRUE(p.command("hide"));
  EXPECT_TRUE(waitFor([&] { return run("xwininfo -id " + id).find("IsUnMapped") != std::string::npos; }));
  ASSERT_TRUE(p.command("show"));
  EXPECT_TRUE(waitFor([&] { return run("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
  ASSERT_TRUE(p.command("destroy"));
  EXPECT_TRUE(waitFor([&] { return windowId("\u5e33\u7968").empty(); }));
  EXPECT_FALSE(windowId("W").empty());
}

}  // namespace

namespace {

// Types keys with xdotool into the focused X window; the jp106 keyboard on
// the server, the yen key given a symbol of its own.
bool japaneseKeyboard() {
  run("setxkbmap -model jp106 -layout jp 2>&1");
  run("xmodmap -e 'keycode 132 = yen bar' 2>&1");
  const std::string q = run("setxkbmap -query");
  return q.find("jp106") != std::string::npos && q.find("layout:     jp") != std::string::npos;
}

struct KeyCase {
  const char* keys;                   // xdotool key arguments
  std::vector<std::string> expected;  // log lines, in order
  const char* wideChar = nullptr;     // the character as the W window gets it, where it differs
};

TEST(Presentation, KeysArriveByPositionOnTheJapaneseLayout) {
  XServer x;
  ASSERT_TRUE(japaneseKeyboard()) << run("setxkbmap -query");
  Shown p(&x, kOn, "keys");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(waitFor([&] { return !windowId("W").empty() && !windowId("\u5e33\u7968").empty(); }));
  const std::vector<KeyCase> cases = {
      {"a", {"keydown vk=41 scan=1E ext=0", "char 61"}},
      {"shift+a", {"char 41"}},
      {"shift+2", {"char 22"}},
      {"at", {"keydown vk=C0 scan=1A", "char 40"}},
      {"Zenkaku_Hankaku", {"keydown vk=19 scan=29"}},
      {"Henkan_Mode", {"keydown vk=1C scan=79"}},
      {"Muhenkan", {"keydown vk=1D scan=7B"}},
      {"Hiragana_Katakana a Hiragana_Katakana", {"keydown vk=15 scan=70", "char C1"}, "char FF81"},
      {"backslash", {"keydown vk=E2 scan=73", "char 5C"}},
      {"yen", {"keydown vk=DC scan=7D", "char 5C"}},
      {"shift+yen", {"keydown vk=DC scan=7D", "char 7C"}},
      {"KP_Enter", {"keydown vk=0D scan=1C ext=1"}},
      {"Return", {"keydown vk=0D scan=1C ext=0"}},
      {"ctrl+Delete", {"keydown vk=2E scan=53 ext=1 prev=0 shift=0 ctrl=1"}},
  };
  for (const char* which : {"a", "w"}) {
    ASSERT_TRUE(p.command(std::string("focus ") + which));
    // The layer's active window has the X keyboard focus.
    const std::string id = windowId(std::string(which) == "a" ? "\u5e33\u7968" : "W");
    ASSERT_TRUE(waitFor([&] { return run("xdotool getwindowfocus 2>/dev/null").find(std::to_string(std::stoul(id, nullptr, 16))) == 0; }));
    size_t at = 0;
    for (const KeyCase& k : cases) {
      run(std::string("xdotool key ") + k.keys);
      for (std::string line : k.expected) {
        if (k.wideChar && std::string(which) == "w" && line.rfind("char ", 0) == 0) line = k.wideChar;
        EXPECT_TRUE(p.waitLog(std::string(which) + " " + line, &at, 5)) << which << " " << k.keys << ": " << line;
      }
    }
  }
  // Holding a key repeats it as presses with the previous-state bit, and
  // one release ends it.
  size_t at = 0;
  ASSERT_TRUE(p.waitLog("w keydown vk=0D scan=1C ext=0", &at));
  run("xdotool keydown z");
  EXPECT_TRUE(p.waitLog("w keydown vk=5A scan=2C ext=0 prev=0", &at));
  EXPECT_TRUE(p.waitLog("w keydown vk=5A scan=2C ext=0 prev=1", &at, 5));
  run("xdotool keyup z");
  EXPECT_TRUE(p.waitLog("w keyup vk=5A", &at));
  const std::string log = p.log();
  size_t ups = 0;
  for (size_t i = log.find("w keyup vk=5A"); i != std::string::npos; i = log.find("w keyup vk=5A", i + 1)) ++ups;
  EXPECT_EQ(ups, 1u);
}

TEST(Presentation, FocusLeavingReleasesTheKeysHeld) {
  XServer x;
  Shown p(&x, kOn, "focusout");
  ASSERT_TRUE(p.ready());
  std::string a, w;
  ASSERT_TRUE(waitFor([&] { return !(w = windowId("W")).empty() && !(a = windowId("\u5e33\u7968")).empty(); }));
  ASSERT_TRUE(p.command("focus a"));
  ASSERT_TRUE(waitFor([&] { return run("xdotool getwindowfocus 2>/dev/null").find(std::to_string(std::stoul(a, nullptr, 16))) == 0; }));
  size_t at = 0;
  run("xdotool keydown shift");
  ASSERT_TRUE(p.waitLog("a keydown vk=10", &at));
  run("xdotool windowfocus " + w);
  EXPECT_TRUE(p.waitLog("a keyup vk=10", &at));
  ASSERT_TRUE(p.command("keystate"));
  EXPECT_TRUE(p.waitLog("keystate shift=0", &at));
  run("xdotool keyup shift");
}

TEST(Presentation, MouseInputReachesTheWindowUnderThePointerOrTheCapture) {
  XServer x;
  Shown p(&x, kOn, "mouse");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty(); }));
  ASSERT_TRUE(p.command("save " + p.folder()));
  const auto w = readWindows(p.folder());
  const Box& c = w.at("child");
  const Box& g = w.at("grand");
  size_t at = 0;
  run("xdotool mousemove " + std::to_string(c.x + 30) + " " + std::to_string(c.y + 20) + " click 1");
  EXPECT_TRUE(p.waitLog("child lbuttondown 30 20", &at));
  EXPECT_TRUE(p.waitLog("child lbuttonup 30 20", &at));
  run("xdotool mousemove " + std::to_string(c.x + 50) + " " + std::to_string(c.y + 10) + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(p.waitLog("child lbuttondblclk 50 10", &at));
  // A press in a window that takes the capture: the move and the release
  // outside still reach it.
  ASSERT_TRUE(p.command("capture"));
  run("xdotool mousemove " + std::to_string(g.x + 5) + " " + std::to_string(g.y + 5) + " mousedown 1");
  EXPECT_TRUE(p.waitLog("grand lbuttondown 5 5", &at));
  run("xdotool mousemove 700 500 mouseup 1");
  EXPECT_TRUE(p.waitLog("grand mousemove " + std::to_string(700 - g.x) + " " + std::to_string(500 - g.y), &at));
  EXPECT_TRUE(p.waitLog("grand lbuttonup " + std::to_string(700 - g.x) + " " + std::to_string(500 - g.y), &at));
  // SetCursorPos moves the X pointer.
  ASSERT_TRUE(p.command("warp 321 234"));
  EXPECT_TRUE(waitFor([] { return run("xdotool getmouselocation").find("x:321 y:234 ") == 0; }));
}

TEST(Presentation, ClosesOnAltF4AndOnTheWindowManagersRequest) {
  XServer x;
  Shown p(&x, kOn, "close");
  ASSERT_TRUE(p.ready());
  std::string w;
  ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty() && !(w = windowId("W")).empty(); }));
  ASSERT_TRUE(p.command("focus a"));
  size_t at = 0;
  run("xdotool key alt+F4");
  EXPECT_TRUE(p.waitLog("a syscommand F060", &at));
  EXPECT_TRUE(p.waitLog("a close", &at));
  EXPECT_TRUE(waitFor([] { return windowId("\u5e33\u7968").empty(); }));
  run(std::string(ZUN_TEST_OUT_DIR) + "/w32x11_delete_window " + w);
  EXPECT_TRUE(p.waitLog("w syscommand F060", &at));
  EXPECT_TRUE(p.waitLog("w close", &at));
}

TEST(Presentation, TheWindowManagerMovesResizesAndMinimises) {
  XServer x;
  ASSERT_TRUE(x.startWindowManager());
  Shown p(&x, kOn, "wm");
  ASSERT_TRUE(p.ready());
  std::string id;
  ASSERT_TRUE(waitFor([&] { return !(id = windowId("W")).empty(); }));
  ASSERT_TRUE(p.command("save " + p.folder()));
  size_t at = 0;
  // The W window's inner rectangle is its client area: caption 19, fixed
  // frame 3.
  run("xdotool windowmove " + id + " 200 150");
  EXPECT_TRUE(p.waitLog("w poschanged 197 128 300 200", &at));
  EXPECT_TRUE(p.waitLog("w move 200 150", &at));
  ASSERT_TRUE(p.command("refusesize"));
  std::string a;
  ASSERT_TRUE(waitFor([&] { return !(a = windowId("\u5e33\u7968")).empty(); }));
  const Box before = xGeometry(a);
  run("xdotool windowsize " + a + " 500 400");
  EXPECT_TRUE(waitFor([&] {
    const Box now = xGeometry(a);
    return now.cx == before.cx && now.cy == before.cy;
  }));
  EXPECT_EQ(p.log().find("a size 0 496"), std::string::npos);
  run("xdotool windowminimize " + id);
  EXPECT_TRUE(p.waitLog("w size 1 ", &at));
}

TEST(Presentation, ScrollBarsTrackTheMouse) {
  XServer x;
  Shown p(&x, kOn, "scroll");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty(); }));
  ASSERT_TRUE(p.command("save " + p.folder()));
  const auto w = readWindows(p.folder());
  const Box& c = w.at("child");
  const long barX = c.x + c.cx + GetSystemMetrics(SM_CXVSCROLL) / 2;
  size_t at = 0;
  // The down arrow, then the track below the thumb (range 0-99, page 20,
  // position 30: the thumb lies 48 to 69 pixels down the bar).
  run("xdotool mousemove " + std::to_string(barX) + " " + std::to_string(c.y + c.cy - 4) + " click 1");
  EXPECT_TRUE(p.waitLog("child vscroll 1 0", &at));
  EXPECT_TRUE(p.waitLog("child vscroll 8 0", &at));
  run("xdotool mousemove " + std::to_string(barX) + " " + std::to_string(c.y + 100) + " click 1");
  EXPECT_TRUE(p.waitLog("child vscroll 3 0", &at));
  EXPECT_TRUE(p.waitLog("child vscroll 8 0", &at));
  run("xdotool mousemove " + std::to_string(barX) + " " + std::to_string(c.y + 58) + " mousedown 1");
  run("xdotool mousemove " + std::to_string(barX) + " " + std::to_string(c.y + 80));
  EXPECT_TRUE(p.waitLog("child vscroll 5 ", &at));
  run("xdotool mouseup 1");
  EXPECT_TRUE(p.waitLog("child vscroll 4 ", &at));
  EXPECT_TRUE(p.waitLog("child vscroll 8 0", &at));
}

// The override-redirect X windows (pop-up menus) among the root's children.
std::vector<std::string> overrideRedirectWindows() {
  std::vector<std::string> ids;
  std::istringstream in(run("xwininfo -root -children"));
  std::string line;
  bool children = false;
  while (std::getline(in, line)) {
    if (line.find("children") != std::string::npos) {
      children = true;
      continue;
    }
    const size_t id = line.find("0x");
    if (!children || id == std::string::npos) continue;
    const std::string w = line.substr(id, line.find(' ', id) - id);
    if (run("xwininfo -id " + w).find("Override Redirect State: yes") != std::string::npos) ids.push_back(w);
  }
  return ids;
}

TEST(Presentation, MenusOpenFromTheBarAndChooseByClicks) {
  XServer x;
  Shown p(&x, kOn, "menus");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty(); }));
  ASSERT_TRUE(p.command("save " + p.folder()));
  const Box a = readWindows(p.folder()).at("a");
  EXPECT_TRUE(overrideRedirectWindows().empty());
  size_t at = 0;
  // "File" is the first item of the bar row.
  run("xdotool mousemove " + std::to_string(a.x + 12) + " " + std::to_string(a.y - 9) + " click 1");
  std::vector<std::string> popups;
  ASSERT_TRUE(waitFor([&] { return (popups = overrideRedirectWindows()).size() == 1; }));
  EXPECT_TRUE(p.waitLog("a initmenu", &at));
  EXPECT_TRUE(p.waitLog("a initmenupopup", &at));
  EXPECT_TRUE(p.waitLog("a menuselect", &at));
  // The pop-up shows its items as the layer drew them (inside its border).
  ASSERT_TRUE(p.command("savepopup " + p.folder()));
  const std::string shot = p.folder() + "/popup-x.png";
  ASSERT_TRUE(waitFor([&] {
    if (!grabWindow(popups[0], shot)) return false;
    run("convert '" + shot + "' -alpha off -shave 1x1 '" + shot + ".inner.png'");
    run("convert '" + p.folder() + "/popup.png' -alpha off '" + p.folder() + "/popup-layer.png'");
    return differingPixels(shot + ".inner.png", p.folder() + "/popup-layer.png") == 0;
  }));
  const Box g = xGeometry(popups[0]);
  // The greyed item chooses nothing; "Open" is chosen.
  run("xdotool mousemove " + std::to_string(g.x + 30) + " " + std::to_string(g.y + 1 + 18 + 9) + " click 1");
  run("xdotool mousemove " + std::to_string(g.x + 30) + " " + std::to_string(g.y + 1 + 9) + " click 1");
  EXPECT_TRUE(p.waitLog("a menuselect 0 FFFF", &at));
  EXPECT_TRUE(p.waitLog("a command 101", &at));
  EXPECT_EQ(p.log().find("a command 102"), std::string::npos);
  EXPECT_TRUE(waitFor([] { return overrideRedirectWindows().empty(); }));
  // Escape ends the loop without a command.
  run("xdotool mousemove " + std::to_string(a.x + 12) + " " + std::to_string(a.y - 9) + " click 1");
  ASSERT_TRUE(waitFor([&] { return overrideRedirectWindows().size() == 1; }));
  run("xdotool key Escape");
  EXPECT_TRUE(p.waitLog("a menuselect 0 FFFF", &at));
  EXPECT_TRUE(waitFor([] { return overrideRedirectWindows().empty(); }));
  // A pop-up menu without an answer waits for the click and returns it;
  // with an answer it shows nothing.
  ASSERT_TRUE(p.command("track"));
  ASSERT_TRUE(waitFor([&] { return (popups = overrideRedirectWindows()).size() == 1; }));
  const Box t = xGeometry(popups[0]);
  EXPECT_EQ(t.x, 500);
  run("xdotool mousemove " + std::to_string(t.x + 30) + " " + std::to_string(t.y + 1 + 9) + " click 1");
  EXPECT_TRUE(p.waitLog("track 101", &at));
  ASSERT_TRUE(p.command("trackanswered"));
  EXPECT_TRUE(p.waitLog("track 101", &at));
  EXPECT_TRUE(overrideRedirectWindows().empty());
}

// The strings of the layer's message box records (event 2001).
std::vector<std::vector<std::string>> messageBoxRecords() {
  std::vector<std::vector<std::string>> out;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return out;
  std::vector<BYTE> buffer(1 << 16);
  DWORD read = 0, needed = 0;
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      if (r->EventID == 2001) {
        std::vector<std::string> strings;
        const char* s = reinterpret_cast<const char*>(r) + r->StringOffset;
        for (int i = 0; i < r->NumStrings; ++i) {
          strings.emplace_back(s);
          s += strings.back().size() + 1;
        }
        out.push_back(strings);
      }
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return out;
}

TEST(Presentation, MessageBoxesAreShownAndAnsweredByTheUser) {
  XServer x;
  const size_t before = messageBoxRecords().size();
  // A box whose caption has an answer in the settings is not shown.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\MessageBoxes\\\x90\xDD\x92\xE8", 0, nullptr,
                            0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Answer", 0, REG_SZ, reinterpret_cast<const BYTE*>("NO"), 3);
  RegCloseKey(key);
  Shown p(&x, kOn, "msgbox");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty(); }));
  size_t at = 0;
  ASSERT_TRUE(p.command("msgbox b"));
  EXPECT_TRUE(p.waitLog("msgbox 7", &at));
  EXPECT_TRUE(overrideRedirectWindows().empty());

  // Without an answer the box is shown with its text and buttons.
  ASSERT_TRUE(p.command("msgbox a"));
  std::vector<std::string> boxes;
  ASSERT_TRUE(waitFor([&] { return (boxes = overrideRedirectWindows()).size() == 1; }));
  ASSERT_TRUE(p.command("savebox " + p.folder()));
  std::map<std::string, Box> parts;
  {
    std::ifstream f(p.folder() + "/box.txt");
    std::string name;
    Box b;
    while (f >> name >> b.x >> b.y >> b.cx >> b.cy) parts[name] = b;
  }
  const Box g = xGeometry(boxes[0]);
  const Box& box = parts.at("box");
  const Box& no = parts.at("no");
  const std::string d = p.folder();
  const std::string shot = d + "/box-x.png";
  // Above the buttons, the box's own painting; the "いいえ" button as the
  // button painted itself.
  const std::string above = std::to_string(box.cx) + "x" + std::to_string(no.y - box.y - 2);
  EXPECT_TRUE(waitFor([&] {
    if (!grabWindow(boxes[0], shot)) return false;
    run("convert '" + shot + "' -alpha off -crop " + above + "+" + std::to_string(box.x - g.x) + "+" +
        std::to_string(box.y - g.y) + " +repage '" + d + "/x-above.png'");
    run("convert '" + d + "/box.png' -alpha off -crop " + above + "+0+0 +repage '" + d + "/l-above.png'");
    run("convert '" + shot + "' -alpha off -crop " + std::to_string(no.cx) + "x" + std::to_string(no.cy) + "+" +
        std::to_string(no.x - g.x) + "+" + std::to_string(no.y - g.y) + " +repage '" + d + "/x-no.png'");
    run("convert '" + d + "/no.png' -alpha off '" + d + "/l-no.png'");
    return differingPixels(d + "/x-above.png", d + "/l-above.png") == 0 &&
           differingPixels(d + "/x-no.png", d + "/l-no.png") == 0;
  }));
  // The default button is "はい" (Enter).
  run("xdotool key Return");
  EXPECT_TRUE(p.waitLog("msgbox 6", &at));
  EXPECT_TRUE(waitFor([] { return overrideRedirectWindows().empty(); }));
  ASSERT_TRUE(p.command("msgbox a"));
  ASSERT_TRUE(waitFor([&] { return overrideRedirectWindows().size() == 1; }));
  run("xdotool mousemove " + std::to_string(no.x + no.cx / 2) + " " + std::to_string(no.y + no.cy / 2) + " click 1");
  EXPECT_TRUE(p.waitLog("msgbox 7", &at));
  const auto records = messageBoxRecords();
  ASSERT_EQ(records.size(), before + 3);
  EXPECT_EQ(records[before][3], "settings");
  EXPECT_EQ(records[before + 1][2], "YES");
  EXPECT_EQ(records[before + 1][3], "user");
  EXPECT_EQ(records[before + 2][2], "NO");
  EXPECT_EQ(records[before + 2][3], "user");
}

// A program started for a test, ended with it.
struct Helper {
  zun_test::ChildProcess child;
  Helper(const std::vector<std::string>& env, const std::vector<std::string>& argv) {
    zun_test::ChildProcess::Options options;
    options.environment = env;
    child.start(argv, options);
  }
};

TEST(Presentation, AnXInputMethodCommitsThroughTheResultRoad) {
  XServer x;
  const std::string d = scratch("xim");
  // The Japanese locale, made into the test's folder.
  run("localedef -i ja_JP -f UTF-8 '" + d + "/ja_JP.UTF-8' 2>&1");
  ASSERT_EQ(access((d + "/ja_JP.UTF-8").c_str(), R_OK), 0);
  run("mkdir -p '" + d + "/imhome'");
  const std::vector<std::string> locale = {"LOCPATH=" + d, "LANG=ja_JP.UTF-8", "LC_ALL="};
  std::vector<std::string> imEnv = locale;
  imEnv.push_back("HOME=" + d + "/imhome");
  Helper im(imEnv, {"uim-xim", "--engine=anthy-utf8"});
  ASSERT_TRUE(waitFor([] { return run("xprop -root XIM_SERVERS").find("@server=uim") != std::string::npos; }));
  std::vector<std::string> env = locale;
  env.push_back("ZUN_PRESENTATION=x11");
  env.push_back("XMODIFIERS=@im=uim");
  {
    Shown p(&x, env, "xim-on");
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty() && !windowId("W").empty(); }));
    struct Case {
      const char* window;
      const char* keys;
      std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a", "n i h o n Return", {"keydown vk=E5", "imecomposition", "char 82", "char C9", "char 82", "char D9",
                                  "char 82", "char F1"}},
        {"a", "n i h o n space Return", {"imecomposition", "char 93", "char FA", "char 96", "char 7B"}},
        {"w", "n i h o n Return", {"imecomposition", "char 306B", "char 307B", "char 3093"}},
    };
    size_t at = 0;
    // The input method's own on (and off) key; the space's release is the
    // last event of it that reaches the window, so the method has taken the
    // key, and switched, once the release is in the log.
    const auto switchInputMethod = [&](const std::string& window) {
      run("xdotool key shift+space");
      EXPECT_TRUE(p.waitLog(window + " keyup vk=20", &at)) << window;
    };
    for (const Case& c : cases) {
      ASSERT_TRUE(p.command(std::string("focus ") + c.window));
      const std::string id = windowId(std::string(c.window) == "a" ? "\u5e33\u7968" : "W");
      ASSERT_TRUE(waitFor([&] {
        return run("xdotool getwindowfocus 2>/dev/null").find(std::to_string(std::stoul(id, nullptr, 16))) == 0;
      }));
      switchInputMethod(c.window);
      run(std::string("xdotool key --delay 60 ") + c.keys);
      for (const std::string& line : c.expected) {
        EXPECT_TRUE(p.waitLog(std::string(c.window) + " " + line, &at, 10)) << c.keys << ": " << line;
      }
      switchInputMethod(c.window);
    }
    // The result is WM_IME_COMPOSITION with GCS_RESULTSTR.
    EXPECT_NE(p.log().find("a imecomposition A00"), std::string::npos);
    // Over-the-spot: the preedit shows at the composition window's point.
    ASSERT_TRUE(p.command("focus a"));
    ASSERT_TRUE(p.command("spot 300 200"));
    ASSERT_TRUE(p.command("save " + p.folder()));
    const Box a = readWindows(p.folder()).at("a");
    const long sx = a.x + 300, sy = a.y + 200;
    const std::string before = d + "/before.png", after = d + "/after.png";
    const std::string box = "140x50+" + std::to_string(sx - 10) + "+" + std::to_string(sy - 30);
    run("import -window root -crop " + box + " +repage '" + before + "'");
    switchInputMethod("a");
    run("xdotool key --delay 60 k a");
    EXPECT_TRUE(waitFor([&] {
      run("import -window root -crop " + box + " +repage '" + after + "'");
      return differingPixels(before, after) > 20;
    }));
    // The point is the preedit's top left, as the caret's cell top is: its
    // changed pixels start on the point's line (30 down the crop), not
    // an ascent above it.
    const std::string changed =
        run("convert '" + before + "' '" + after + "' -compose difference -composite -threshold 0 -format '%@' info:");
    const size_t plus = changed.rfind('+');
    ASSERT_NE(plus, std::string::npos) << changed;
    const int top = std::atoi(changed.c_str() + plus + 1);
    EXPECT_GE(top, 28) << changed;
    EXPECT_LE(top, 34) << changed;
    run("xdotool key Escape shift+space");
  }
  // Without the input method the same keys are plain keys.
  env.back() = "XMODIFIERS=@im=none";
  Shown p(&x, env, "xim-off");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(waitFor([&] { return !windowId("\u5e33\u7968").empty(); }));
  ASSERT_TRUE(p.command("focus a"));
  ASSERT_TRUE(waitFor([&] { return run("xdotool getwindowfocus 2>/dev/null").find(std::to_string(std::stoul(windowId("\u5e33\u7968"), nullptr, 16))) == 0; }));
  run("xdotool key shift+space");
  run("xdotool key --delay 60 n i h o n");
  size_t at = 0;
  EXPECT_TRUE(p.waitLog("a keydown vk=4E scan=31", &at));
  EXPECT_TRUE(p.waitLog("a char 6E", &at));
  EXPECT_TRUE(p.waitLog("a char 6E", &at));
  EXPECT_EQ(p.log().find("vk=E5"), std::string::npos);
  const char* keep = std::getenv("ZUN_TEST_KEEP_HOME");
  if (!(keep && std::string(keep) == "1")) run("rm -rf '" + d + "'");
}

}  // namespace
