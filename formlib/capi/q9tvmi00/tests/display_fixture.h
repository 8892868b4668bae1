// A display session of the C interface on the recording web display
// library, which answers and completes its requests as the test tells it.
#pragma once

#include <string>
#include <vector>

#include "interface_fixture.h"
#include "w32user/testapi.h"

namespace mi_test {

inline HWND hiddenWindow() { return FindWindowA("Q9TVMI00", "Dolm-I"); }

// The display library with its extra controls.
struct WebDisplay : WebLibrary {
  WebAnswerInputFn answerInput = nullptr;
  WebAutoCompleteFn autoComplete = nullptr;
  WebCompleteFn complete = nullptr;

  bool bind() {
    if (!bindTo("Q9TVWS00.DLL")) return false;
    answerInput = mi_test::bind<WebAnswerInputFn>(module, "WebAnswerInput");
    autoComplete = mi_test::bind<WebAutoCompleteFn>(module, "WebAutoComplete");
    complete = mi_test::bind<WebCompleteFn>(module, "WebComplete");
    return answerInput && autoComplete && complete;
  }
};

class DisplayTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(true); }
  static void TearDownTestSuite() { switchWeb(false); }

  void SetUp() override {
    ASSERT_TRUE(web_.bind());
    web_.autoComplete(0);
    session_ = open(PS_OPEN_DISPLAY);
    ASSERT_NE(session_, nullptr);
    ASSERT_EQ(ps_set_formatsize(session_, "SCREEN", 321), 0);
    hidden_ = hiddenWindow();
    ASSERT_NE(hidden_, nullptr);
    web_.clear();
  }
  void TearDown() override {
    web_.autoComplete(0);
    ZunTestClearFailures();
    for (void* s : opened_) ps_close(s, nullptr);
  }

  // Opens a session that the fixture closes.
  void* open(DWORD flags) {
    WORD rc = 0;
    void* s = ps_open("window.wdf", flags, &rc, nullptr);
    if (s) opened_.push_back(s);
    return s;
  }

  // The engine handle that the library answered to the session's open, as
  // a request of the session shows it.
  void* engineOf(void* session) {
    web_.clear();
    web_.answer(0, "00");
    ps_get_caret_lc(session, nullptr);
    void* engine = web_.count() ? web_.last()->session : nullptr;
    web_.clear();
    return engine;
  }

  DWORD hiddenNumber() const { return DWORD(reinterpret_cast<ULONG_PTR>(hidden_)); }

  WebDisplay web_;
  void* session_ = nullptr;
  HWND hidden_ = nullptr;
  std::vector<void*> opened_;
};

// Compares a recorded area with the expected one byte by byte; the request
// key (bytes 24-27) is only required to be nonzero when keyed.
inline void expectAreaBytes(const MpFeedbackArea& got, MpFeedbackArea expected, bool keyed, const std::string& what) {
  if (keyed) {
    EXPECT_NE(got.callerWord, 0u) << what;
    expected.callerWord = got.callerWord;
  }
  for (size_t i = 0; i < sizeof expected; ++i) {
    ASSERT_EQ(bytes(&got)[i], bytes(&expected)[i]) << what << ": byte " << i;
  }
}

}  // namespace mi_test
