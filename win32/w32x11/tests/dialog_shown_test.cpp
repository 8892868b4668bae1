// Modal dialogs shown to a person: under the test's own Xvfb a child
// program (w32x11_child_dialog) runs a dialog with DialogBoxIndirectParamA
// and no answer; xdotool types and clicks, xwd and xprop read what the X
// server shows, and the composition the layer writes
// (ZunTestSaveComposedPng) is judged against the X window's image by
// ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "x_session.h"

namespace {

using namespace zun_x11_test;

const std::string kCaption = "\u5e33\u7968\u306e\u9078\u629e";  // 帳票の選択 in UTF-8

class Dialog : public DrivenChild {
 public:
  Dialog(const XServer* server, const std::string& name)
      : DrivenChild(server, std::string(ZUN_TEST_OUT_DIR) + "/w32x11_child_dialog", {}, {"ZUN_PRESENTATION=x11"},
                    name) {}
  // The last "rect <what> l t r b" line the child logged.
  bool rect(const std::string& what, long r[4]) {
    if (!command("rect " + what) || !waitLog("rect " + what)) return false;
    std::istringstream in(log());
    std::string line, found;
    while (std::getline(in, line))
      if (line.rfind("rect " + what + " ", 0) == 0) found = line;
    return std::sscanf(found.c_str() + 6 + what.size(), "%ld %ld %ld %ld", &r[0], &r[1], &r[2], &r[3]) == 4;
  }
};

void key(const std::string& keys) { run("xdotool key " + keys); }
void click(long x, long y) {
  run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// The X window's image equals the layer's composition; polled, since the
// presentation puts a change on the screen within its 100 ms round.
bool showsComposition(Dialog& p, const std::string& id, const std::string& name) {
  const std::string composed = p.folder() + "/" + name + "_composed.png";
  const std::string shown = p.folder() + "/" + name + "_shown.png";
  return waitFor([&] {
    return p.command("save " + composed) && grabWindow(id, shown) && differingPixels(composed, shown) == 0;
  });
}

std::string eventLog() {
  std::ifstream in(std::string(std::getenv("ZUN_HOME")) + "/log/Application.evt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ShownDialogs, APersonFillsTheDialogAndEndsItWithReturn) {
  XServer x;
  Dialog p(&x, "dialog-user");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(p.command("forget-settings"));
  ASSERT_TRUE(waitFor([] { return !windowId("owner").empty(); }));
  const std::string ownerId = windowId("owner");
  ASSERT_TRUE(p.command("modal"));
  ASSERT_TRUE(waitFor([] { return !windowId(kCaption).empty(); }));
  const std::string id = windowId(kCaption);
  EXPECT_NE(run("xprop -id " + id + " _NET_WM_NAME").find(kCaption), std::string::npos);
  EXPECT_NE(run("xprop -id " + id + " WM_TRANSIENT_FOR").find(ownerId), std::string::npos);
  EXPECT_TRUE(showsComposition(p, id, "opened"));

  // Alt and the label's mnemonic: the edit; typing fills it.
  key("alt+l");
  run("xdotool type abc");
  // Tab: the drop-down combo box's edit field.
  key("Tab");
  run("xdotool type Legal");
  // The drop-down list: a click on its drop button, then on its second row.
  long form[4];
  ASSERT_TRUE(p.rect("203", form));
  click(form[2] - 5, (form[1] + form[3]) / 2);
  long dropped[4] = {};
  ASSERT_TRUE(waitFor([&] { return p.command("dropped") && p.log().find("rect dropped") != std::string::npos; }));
  {
    std::istringstream in(p.log());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("rect dropped ", 0) == 0)
        std::sscanf(line.c_str() + 13, "%ld %ld %ld %ld", &dropped[0], &dropped[1], &dropped[2], &dropped[3]);
  }
  EXPECT_EQ(dropped[1], form[3]);  // below the box
  click(dropped[0] + 10, dropped[1] + 1 + 16 + 8);
  // Down in the radio group, after a click on its first button.
  long portrait[4];
  ASSERT_TRUE(p.rect("207", portrait));
  click(portrait[0] + 5, (portrait[1] + portrait[3]) / 2);
  key("Down");
  // Tab to the check box; space ticks it.
  key("Tab");
  key("space");
  EXPECT_TRUE(showsComposition(p, id, "filled"));
  // A click on the owner reaches nothing.
  click(600, 400);
  key("Return");
  ASSERT_TRUE(p.waitLog("modal returned 1"));
  const std::string log = p.log();
  EXPECT_NE(log.find("result 1 name=abc paper=Legal form=1 copies=1 radio=208 both=1"), std::string::npos) << log;
  EXPECT_EQ(log.find("owner lbutton"), std::string::npos) << log;
  EXPECT_TRUE(waitFor([] { return windowId(kCaption).empty(); }));

  // Escape cancels.
  ASSERT_TRUE(p.command("modal"));
  ASSERT_TRUE(waitFor([] { return !windowId(kCaption).empty(); }));
  key("Escape");
  ASSERT_TRUE(p.waitLog("modal returned 2"));

  // A dialog that ends itself closes without input.
  ASSERT_TRUE(p.command("selfending"));
  EXPECT_TRUE(p.waitLog("selfending returned 7"));
  const std::string events = eventLog();
  EXPECT_NE(events.find("user"), std::string::npos);
}

TEST(ShownDialogs, ADialogAnsweredInTheSettingsIsNotShown) {
  XServer x;
  Dialog p(&x, "dialog-settings");
  ASSERT_TRUE(p.ready());
  ASSERT_TRUE(p.command("answer-in-settings"));
  ASSERT_TRUE(p.command("modal"));
  ASSERT_TRUE(p.waitLog("modal returned 1"));
  EXPECT_NE(p.log().find("result 1 name=saved"), std::string::npos) << p.log();
  EXPECT_TRUE(windowId(kCaption).empty());
  EXPECT_TRUE(p.command("forget-settings"));
}

}  // namespace
