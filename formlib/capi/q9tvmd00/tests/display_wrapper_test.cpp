// The display API wrapper: the engine's entries by ordinal while _QW_ID is
// absent (one the engine does not export refuses with "CX"); with it and
// no web library every entry fails.
#include <gtest/gtest.h>

#include <string>

#include "q9tvmd00/q9tvmd00.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"

namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Changing the variable is not enough, since the module reacts to it at attach; the restart runs
// that step again. A null qwId deletes the variable. The ASSERT leaves only this helper, not the
// test that called it.
void restartWith(const char* qwId) {
  SetEnvironmentVariableA("_QW_ID", qwId);
  ASSERT_TRUE(ZunTestRestartModule(GetModuleHandleA("Q9TVMD00.DLL")));
}

class DisplayWrapper : public testing::Test {
 protected:
  // Runs after a failed assertion too, so the next test starts without the variable and with a
  // freshly attached module.
  void TearDown() override { restartWith(nullptr); }
};

bool engineExports(WORD ordinal) {
  return GetProcAddress(GetModuleHandleA("Q9TVMD10.DLL"), MAKEINTRESOURCE(ordinal)) != nullptr;
}

TEST_F(DisplayWrapper, WithoutTheVariableTheEngineAnswers) {
  // The judge is the engine's: a message that is no completion is not one.
  DoldCompletion completion{};
  EXPECT_EQ(DoldJudge(nullptr, 0x400, 0, 0, &completion), 1);
  EXPECT_EQ(DoldJudge(nullptr, 0x500, 0, 0, &completion), 1);  // no window
  // The open is tried only where the engine lacks ordinal 2. Where it is exported, the "CX" check
  // is skipped and no display is opened.
  if (!engineExports(2)) {
    DoldOpenArea open{};
    MpFeedbackArea f{};
    EXPECT_EQ(DoldOpen(&open, &f, "x", nullptr), reinterpret_cast<WCT*>(-1));
    EXPECT_EQ(code(f), "CX");
  }
  DoldTrace(0);
}

TEST_F(DisplayWrapper, WithoutAWebLibraryEveryEntryFails) {
  restartWith("");
  DoldOpenArea open{};
  MpFeedbackArea f{};
  EXPECT_EQ(DoldOpen(&open, &f, "x", nullptr), reinterpret_cast<WCT*>(-1));
  EXPECT_EQ(code(f), "N9");
  using Entry = LONG (*)(MpFeedbackArea*);
  // The lambdas capture nothing, so they convert to plain function pointers and give entries with
  // different parameters one shape.
  const struct {
    const char* name;
    Entry call;
  } entries[] = {
      {"DoldRead", [](MpFeedbackArea* a) { return DoldRead(nullptr, a, nullptr); }},
      {"DoldWrite", [](MpFeedbackArea* a) { return DoldWrite(nullptr, a, nullptr); }},
      {"DoldClose", [](MpFeedbackArea* a) { return DoldClose(nullptr, a); }},
      {"DoldCancel", [](MpFeedbackArea* a) { return DoldCancel(nullptr, a, nullptr); }},
  };
  for (const auto& e : entries) {
    MpFeedbackArea area{};
    EXPECT_EQ(e.call(&area), -1) << e.name;
    EXPECT_EQ(code(area), "N9") << e.name;
  }
  // Kept out of the table because the judge fails with 1, not -1, and has no area for a code.
  EXPECT_EQ(DoldJudge(nullptr, 0x500, 0, 0, nullptr), 1);
  DoldTrace(0);
}

TEST_F(DisplayWrapper, AVariableSetAfterAttachGivesTheFailureValues) {
  // There is no restart here: the module attached without the variable, yet the call already takes
  // the web road and finds no library to answer it.
  SetEnvironmentVariableA("_QW_ID", "1");
  MpFeedbackArea f{};
  EXPECT_EQ(DoldWrite(nullptr, &f, nullptr), -1);
  EXPECT_EQ(code(f), "N9");
  EXPECT_EQ(DoldJudge(nullptr, 0x500, 0, 0, nullptr), 1);
}

TEST_F(DisplayWrapper, EntriesAnswerByOrdinal) {
  HMODULE module = GetModuleHandleA("Q9TVMD00.DLL");
  // Programs may bind these entries by number, so the test ties ordinals 2, 7 and 9 to the
  // functions' addresses.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(2))), reinterpret_cast<void*>(&DoldOpen));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(7))), reinterpret_cast<void*>(&DoldJudge));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(9))), reinterpret_cast<void*>(&DoldTrace));
}

}  // namespace
