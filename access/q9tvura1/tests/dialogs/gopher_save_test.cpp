// The Gopher download's Save As dialog, answered through the common dialogs
// of the layer: a saved item holds what curl downloads, a cancel writes
// nothing, and an existing file is replaced only when the replace question
// is answered yes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "q9tvura1/q9tvura1.h"
#include "test_servers.h"
#include "w32spool/w32spool.h"
#include "w32user/w32user.h"

namespace {

using zun_test::TestServers;

// "名前を付けて保存", the Save As dialog's title, in code page 932.
constexpr const char* kSaveTitle = "\x96\xbc\x91\x4f\x82\xf0\x95\x74\x82\xaf\x82\xc4\x95\xdb\x91\xb6";

class GopherSave : public ::testing::Test {
 protected:
  void TearDown() override {
    ZunTestClearDialogAnswers();
    ZunTestClearMessageBoxAnswers();
  }
  TestServers& servers() { return TestServers::get(); }
  std::string url() { return "gopher://127.0.0.1:" + std::to_string(servers().port("gopher")) + "/0/text.txt"; }
  std::string target(const char* name) { return servers().work() + "/" + name; }
};

TEST_F(GopherSave, SavedWhereTheDialogSays) {
  const std::string saved = target("saved.txt");
  ZunTestAnswerFileDialog(kSaveTitle, saved.c_str());
  CQWInet s;
  EXPECT_EQ(s.Session(url().c_str(), nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(TestServers::slurp(saved), servers().curl(url()));
  EXPECT_FALSE(TestServers::slurp(saved).empty());
}

TEST_F(GopherSave, CancelledOrNotReplacedWritesNothing) {
  CQWInet s;
  const std::string cancelled = target("cancelled.txt");
  std::remove(cancelled.c_str());
  ZunTestAnswerFileDialog(kSaveTitle, nullptr);
  EXPECT_EQ(s.Session(url().c_str(), nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILE* f = std::fopen(cancelled.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);

  // The dialog asks before replacing (its flags ask so); the question's
  // default answer is no, which leaves the file as it was.
  const std::string existing = target("existing.txt");
  FILE* w = std::fopen(existing.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  std::fputs("kept", w);
  std::fclose(w);
  ZunTestAnswerFileDialog(kSaveTitle, existing.c_str());
  EXPECT_EQ(s.Session(url().c_str(), nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(TestServers::slurp(existing), "kept");
  ZunTestAnswerFileDialog(kSaveTitle, existing.c_str());
  ZunTestAnswerMessageBox(kSaveTitle, IDYES);
  EXPECT_EQ(s.Session(url().c_str(), nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(TestServers::slurp(existing), servers().curl(url()));
}

}  // namespace
