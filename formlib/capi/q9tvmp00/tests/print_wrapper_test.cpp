// The print API wrapper: the engine's answers pass through unchanged while
// _QW_ID is absent; with it and no web library every entry fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "q9tvmp00/q9tvmp00.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"

namespace {

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Sets or clears _QW_ID and runs the wrapper's attach again, as a process
// started with or without it would.
void restartWith(const char* qwId) {
  SetEnvironmentVariableA("_QW_ID", qwId);
  ASSERT_TRUE(ZunTestRestartModule(GetModuleHandleA("Q9TVMP00.DLL")));
}

class PrintWrapper : public testing::Test {
 protected:
  void TearDown() override { restartWith(nullptr); }
};

TEST_F(PrintWrapper, WithoutTheVariableTheEngineAnswers) {
  // Not a session: the engine reads its tag and refuses it.
  char stranger[64] = "not a session";
  MpFeedbackArea viaWrapper{};
  MpFeedbackArea direct{};
  const int expected = DolpWriteEx(stranger, &direct, nullptr);
  EXPECT_EQ(DolpWrite(stranger, &viaWrapper, nullptr), expected);
  EXPECT_EQ(std::memcmp(&viaWrapper, &direct, sizeof direct), 0) << code(direct);
  EXPECT_EQ(DolpHwnd(stranger, nullptr), DolpHwndEx(stranger, nullptr));
}

TEST_F(PrintWrapper, WithoutAWebLibraryEveryEntryFails) {
  restartWith("");
  MpOpenArea open{};
  MpFeedbackArea f{};
  EXPECT_EQ(DolpOpen(&open, &f, "x", nullptr), reinterpret_cast<void*>(-1));
  EXPECT_EQ(code(f), "N9");
  using Entry = int (*)(MpFeedbackArea*);
  const struct {
    const char* name;
    Entry call;
  } entries[] = {
      {"DolpRead", [](MpFeedbackArea* a) { return DolpRead(nullptr, a, nullptr); }},
      {"DolpWrite", [](MpFeedbackArea* a) { return DolpWrite(nullptr, a, nullptr); }},
      {"DolpClose", [](MpFeedbackArea* a) { return DolpClose(nullptr, a); }},
      {"DolpPgctl", [](MpFeedbackArea* a) { return DolpPgctl(nullptr, a, nullptr); }},
      {"DolpChgovl", [](MpFeedbackArea* a) { return DolpChgovl(nullptr, a, nullptr); }},
      {"DolpLWrite", [](MpFeedbackArea* a) { return DolpLWrite(nullptr, a, nullptr); }},
  };
  for (const auto& e : entries) {
    MpFeedbackArea area{};
    EXPECT_EQ(e.call(&area), -1) << e.name;
    EXPECT_EQ(code(area), "N9") << e.name;
  }
  EXPECT_EQ(DolpHwnd(nullptr, nullptr), -1);
}

TEST_F(PrintWrapper, AVariableSetAfterAttachGivesTheFailureValues) {
  SetEnvironmentVariableA("_QW_ID", "1");
  MpFeedbackArea f{};
  EXPECT_EQ(DolpWrite(nullptr, &f, nullptr), -1);
  EXPECT_EQ(code(f), "N9");
}

TEST_F(PrintWrapper, EntriesAnswerByOrdinal) {
  HMODULE module = GetModuleHandleA("Q9TVMP00.DLL");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(1))), reinterpret_cast<void*>(&DolpOpen));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(3))), reinterpret_cast<void*>(&DolpWrite));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(8))), reinterpret_cast<void*>(&DolpHwnd));
}

}  // namespace
