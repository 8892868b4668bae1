// A person picks a form: q9tvcmon_pick runs the dialog under the test's own
// Xvfb with the presentation and no answer in the settings; xdotool clicks
// and types, xwd reads what the X server shows, and the composition the
// program writes (ZunTestSaveComposedPng) is judged against the X window's
// image by ImageMagick.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support.h"
#include "w32base/w32base.h"
#include "x_session.h"

namespace {

using namespace zun_x11_test;

const std::string kCaption = "\u5e33\u7968\u540d";  // 帳票名 in UTF-8

// The program with the presentation on; it writes its result to a file and
// its composition and rectangles to a scratch folder.
class ShownPick {
 public:
  ShownPick(const XServer& x, const std::string& forms, const std::string& name)
      : folder_(scratch(name)), output_(folder_ + "/output.txt") {
    const int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    zun_test::ChildProcess::Options options;
    options.descriptors = {{out, 1}};
    options.environment = {"DISPLAY=" + x.display(), "ZUN_PRESENTATION=x11", "ZUN_PICK_SHOWN=" + folder_,
                           "HOME=" + folder_};
    started_ = out >= 0 && child_.start({std::string(ZUN_TEST_OUT_DIR) + "/q9tvcmon_pick", forms}, options);
    if (out >= 0) close(out);
  }
  ~ShownPick() {
    child_.stop();
    run("rm -rf '" + folder_ + "'");
  }
  ShownPick(const ShownPick&) = delete;
  ShownPick& operator=(const ShownPick&) = delete;
  bool started() const { return started_; }
  const std::string& folder() const { return folder_; }
  // What the program wrote once it ended well, else why not.
  std::string finish() {
    const int status = child_.wait(60);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "ended badly";
    std::ifstream in(output_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The screen rectangles of the list and of its first row.
  bool rects(long list[4], long row[4]) const {
    FILE* in = std::fopen((folder_ + "/rects.txt").c_str(), "r");
    if (!in) return false;
    const int read = std::fscanf(in, "%ld %ld %ld %ld %ld %ld %ld %ld", &list[0], &list[1], &list[2], &list[3], &row[0],
                                 &row[1], &row[2], &row[3]);
    std::fclose(in);
    return read == 8;
  }
  // The X window's image equals the program's latest composition.
  bool showsComposition(const std::string& id) const {
    return grabWindow(id, folder_ + "/shown.png") &&
           differingPixels(folder_ + "/composed.png", folder_ + "/shown.png") == 0;
  }

 private:
  zun_test::ChildProcess child_;
  std::string folder_;
  std::string output_;
  bool started_ = false;
};

// Three forms whose comment order (請求書, 納品書, 売上伝票 in code page
// 932) is not their name order (a, b, c).
std::string writeForms() {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string forms = std::string(temp) + "cmon-shown";
  CreateDirectoryA(forms.c_str(), nullptr);
  const struct {
    const char* name;
    const char* comment;
  } scripts[] = {{"a", "売上伝票"}, {"b", "請求書"}, {"c", "納品書"}};
  for (const auto& s : scripts)
    cmon_test::writeFile(forms + "\\" + s.name + ".zun",
                         "[ENVIRONMENT]\r\nCOMMENT \"" + cmon_test::cp932(s.comment) + "\"\r\n");
  return forms;
}

void removeForms(const std::string& forms) {
  for (const char* name : {"a", "b", "c"}) DeleteFileA((forms + "\\" + name + ".zun").c_str());
  RemoveDirectoryA(forms.c_str());
}

TEST(ShownPick, APersonSortsByCommentPicksARowWithADoubleClickOrCancelsWithEscape) {
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\#138");
  const std::string forms = writeForms();
  XServer x;
  {
    ShownPick pick(x, forms, "cmon-shown-pick");
    ASSERT_TRUE(pick.started());
    ASSERT_TRUE(waitFor([] { return !windowId(kCaption).empty(); }));
    const std::string id = windowId(kCaption);
    EXPECT_TRUE(waitFor([&] { return pick.showsComposition(id); }));
    const std::string byName = pick.folder() + "/by-name.png";
    run("cp " + pick.folder() + "/composed.png " + byName);
    long list[4], row[4];
    ASSERT_TRUE(pick.rects(list, row));
    // The comment header, just above the first row in the right column.
    const long commentX = list[0] + (list[2] - list[0]) * 7 / 10;
    run("xdotool mousemove " + std::to_string(commentX) + " " + std::to_string(row[1] - 4) + " click 1");
    EXPECT_TRUE(waitFor(
        [&] { return differingPixels(byName, pick.folder() + "/composed.png") > 0 && pick.showsComposition(id); }));
    run("xdotool mousemove " + std::to_string(row[0] + 10) + " " + std::to_string((row[1] + row[3]) / 2) +
        " click --repeat 2 1");
    EXPECT_EQ(pick.finish(), "1\nb\n" + forms + "\nb\n");
    EXPECT_TRUE(waitFor([] { return windowId(kCaption).empty(); }));
  }
  {
    ShownPick pick(x, forms, "cmon-shown-cancel");
    ASSERT_TRUE(pick.started());
    ASSERT_TRUE(waitFor([] { return !windowId(kCaption).empty(); }));
    EXPECT_TRUE(waitFor([&] { return pick.showsComposition(windowId(kCaption)); }));
    run("xdotool key Escape");
    EXPECT_EQ(pick.finish(), "0\n\n" + forms + "\n");
  }
  removeForms(forms);
}

}  // namespace
