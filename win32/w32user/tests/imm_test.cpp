// The input method as the display engine drives it: open status and
// conversion mode with their notifications, results reaching A and W
// windows as characters, compositions completed and cancelled, the
// description of the layout and the keys the input method takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"
#include "w32user/w32user.h"

namespace {

using rec::Entry;

// 漢字 in code page 932.
constexpr const char* kKanji = "\x8A\xBF\x8E\x9A";

// Gives each test a focused window, an open input method and an empty message log. The context
// belongs to the thread and is shared by all its windows, so whatever a test changes in it would
// carry over to the next one if it weren't put back.
class InputMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZunTestResetInput();
    // Set for every test, because a test may replace or remove the description.
    ZunTestSetImeDescription("ZUN Japanese Input");
    window_ = rec::make("ime", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(GetFocus(), window_);
    context_ = ImmGetContext(window_);
    ASSERT_NE(context_, nullptr);
    // Keeps the modes found at the start for TearDown to restore.
    ImmGetConversionStatus(context_, &conversion_, &sentence_);
    ImmSetOpenStatus(context_, TRUE);
    // Opening the input method posts notices of its own; they are drained and dropped so that a
    // test's log holds only what it caused.
    rec::pump();
    rec::clear();
  }
  void TearDown() override {
    // The thread's context outlives the window: its state goes back.
    ImmSetOpenStatus(context_, FALSE);
    ImmSetConversionStatus(context_, conversion_, sentence_);
    ImmReleaseContext(window_, context_);
    // A test may already have destroyed the window.
    if (IsWindow(window_)) DestroyWindow(window_);
    rec::pump();
    rec::clear();
  }
  static std::vector<Entry> imeLog() {
    // Queued messages have to be dispatched before they show up in the log.
    rec::pump();
    return rec::only(rec::take(), {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_CHAR,
                                   WM_CHAR, WM_IME_NOTIFY});
  }
  HWND window_ = nullptr;
  HIMC context_ = nullptr;
  DWORD conversion_ = 0, sentence_ = 0;
};

TEST_F(InputMethodTest, StatusAndModeChangesAreKeptAndNotified) {
  // SetUp left the input method open, so this is a real change and gives the first of the two
  // notices expected below.
  ImmSetOpenStatus(context_, FALSE);
  ImmSetOpenStatus(context_, FALSE);  // no change, no notice
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  const DWORD katakanaHalf = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_SYMBOL;
  EXPECT_TRUE(ImmSetConversionStatus(context_, katakanaHalf, IME_SMODE_PHRASEPREDICT));
  DWORD conversion = 0, sentence = 0;
  EXPECT_TRUE(ImmGetConversionStatus(context_, &conversion, &sentence));
  EXPECT_EQ(conversion, katakanaHalf);
  EXPECT_EQ(sentence, IME_SMODE_PHRASEPREDICT);
  const auto log = imeLog();
  // The conversion and sentence modes are set in one call, yet only the conversion mode's notice
  // joins the log. The size is asserted before the entries are indexed.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].wp, IMN_SETOPENSTATUS);
  EXPECT_EQ(log[1].wp, IMN_SETCONVERSIONMODE);

  COMPOSITIONFORM form{CFS_RECT, {10, 20}, {10, 20, 200, 40}};
  EXPECT_TRUE(ImmSetCompositionWindow(context_, &form));
  COMPOSITIONFORM back{};
  EXPECT_TRUE(ImmGetCompositionWindow(context_, &back));
  EXPECT_EQ(back.rcArea.right, 200);
  LOGFONTA font{};
  font.lfHeight = -16;
  strcpy(font.lfFaceName, "Gothic");
  EXPECT_TRUE(ImmSetCompositionFontA(context_, &font));
  LOGFONTA fontBack{};
  EXPECT_TRUE(ImmGetCompositionFontA(context_, &fontBack));
  EXPECT_STREQ(fontBack.lfFaceName, "Gothic");

  // One context per thread, and stale handles refused.
  HWND second = rec::make("second", WS_OVERLAPPEDWINDOW);
  // Another window of the thread gets the same handle, but a destroyed window gets none.
  EXPECT_EQ(ImmGetContext(second), context_);
  DestroyWindow(second);
  EXPECT_EQ(ImmGetContext(second), nullptr);
  EXPECT_FALSE(ImmGetOpenStatus(reinterpret_cast<HIMC>(0x1234)));
}

TEST_F(InputMethodTest, AResultReachesAnAWindowAsDoubleByteCharacters) {
  ASSERT_TRUE(ZunTestImeResult((std::string(kKanji) + "A").c_str()));
  // The result can be read while WM_IME_COMPOSITION is handled, and later.
  char text[16] = {};
  // With no buffer the call returns the length in bytes without a terminator: two double-byte
  // characters and "A" make 5.
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_RESULTSTR, nullptr, 0), 5);
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_RESULTSTR, text, sizeof text), 5);
  EXPECT_EQ(std::string(text, 5), std::string(kKanji) + "A");
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_CURSORPOS, text, sizeof text), IMM_ERROR_GENERAL);

  std::vector<UINT> kinds;
  std::string chars;
  for (const auto& e : imeLog()) {
    kinds.push_back(e.msg);
    // Each WM_CHAR carries one byte here, so 漢 arrives as 0x8A and then 0xBF.
    if (e.msg == WM_CHAR) chars.push_back(static_cast<char>(e.wp));
    if (e.msg == WM_IME_COMPOSITION) {
      // The first character's two bytes packed into one value, lead byte high: 0x8A and 0xBF give
      // 0x8ABF.
      EXPECT_EQ(e.wp, 0x8ABFu);
      EXPECT_TRUE(e.lp & GCS_RESULTSTR);
    }
  }
  // Five entries cover the start, the composition and one WM_IME_CHAR for each of the three
  // characters. WM_IME_ENDCOMPOSITION is searched for separately, so its place among the WM_CHAR
  // messages is left open.
  const std::vector<UINT> imeKinds(kinds.begin(), kinds.begin() + 5);
  EXPECT_EQ(imeKinds, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_CHAR, WM_IME_CHAR,
                                         WM_IME_CHAR}));
  EXPECT_EQ(chars, std::string(kKanji) + "A");  // lead bytes first
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), WM_IME_ENDCOMPOSITION), kinds.end());
}

TEST_F(InputMethodTest, AResultReachesAWWindowAsUtf16) {
  HWND wide = rec::make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 50, 300, 200, "RecW");
  // The new window must have taken the focus from the fixture's window, since the result goes to
  // the focused one.
  ASSERT_EQ(GetFocus(), wide);
  rec::pump();
  rec::clear();
  ASSERT_TRUE(ZunTestImeResult(kKanji));
  char16_t units[4] = {};
  // The W call counts bytes too, not characters: two UTF-16 units are 4.
  EXPECT_EQ(ImmGetCompositionStringW(context_, GCS_RESULTSTR, units, sizeof units), 4);
  EXPECT_EQ(units[0], u'漢');
  EXPECT_EQ(units[1], u'字');
  std::u16string chars;
  MSG m;
  // Pumped with the W calls so that each WM_CHAR carries a whole UTF-16 unit instead of code page
  // bytes.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  for (const auto& e : rec::only(rec::take(), {WM_CHAR})) chars.push_back(static_cast<char16_t>(e.wp));
  EXPECT_EQ(chars, u"漢字");
  DestroyWindow(wide);
}

TEST_F(InputMethodTest, CompositionsCompleteOrCancel) {
  ASSERT_TRUE(ZunTestImeCompose("\x82\xA9"));  // か, still being typed
  char text[8] = {};
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_COMPSTR, text, sizeof text), 2);
  // Cancelling empties the composition: its length falls from 2 to 0, no WM_CHAR is sent, and the
  // log still closes with WM_IME_ENDCOMPOSITION.
  EXPECT_TRUE(ImmNotifyIME(context_, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_COMPSTR, nullptr, 0), 0);
  auto log = imeLog();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const Entry& e) { return e.msg == WM_CHAR; }));
  EXPECT_EQ(log.back().msg, WM_IME_ENDCOMPOSITION);

  ASSERT_TRUE(ZunTestImeCompose(kKanji));
  // Completing turns the pending text into a result, which reaches the window as its four bytes.
  EXPECT_TRUE(ImmNotifyIME(context_, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
  std::string chars;
  for (const auto& e : imeLog()) {
    if (e.msg == WM_CHAR) chars.push_back(static_cast<char>(e.wp));
  }
  EXPECT_EQ(chars, kKanji);
  EXPECT_FALSE(ImmNotifyIME(context_, NI_OPENCANDIDATE, 0, 0));

  // A closed input method takes no input.
  ImmSetOpenStatus(context_, FALSE);
  EXPECT_FALSE(ZunTestImeResult(kKanji));
}

TEST_F(InputMethodTest, DescriptionKeysAndEscapes) {
  const HKL layout = GetKeyboardLayout(0);
  char description[64] = {};
  EXPECT_EQ(ImmGetDescriptionA(layout, nullptr, 0), 18u);
  // A short buffer is cut to fit its terminator: size 5 leaves room for the 4 characters "ZUN ".
  EXPECT_EQ(ImmGetDescriptionA(layout, description, 5), 4u);
  EXPECT_STREQ(description, "ZUN ");
  // The full-width form of a description the display engine looks for.
  ZunTestSetImeDescription("\x82\x70\x82\x68\x82\x71 IME");
  // Counted in bytes: three double-byte letters make 6 and " IME" adds 4.
  EXPECT_EQ(ImmGetDescriptionA(layout, description, sizeof description), 10u);
  EXPECT_STREQ(description, "\x82\x70\x82\x68\x82\x71 IME");
  // Without a description the layout no longer counts as having an input method. It is set again
  // below because the escapes need one.
  ZunTestSetImeDescription(nullptr);
  EXPECT_EQ(ImmGetDescriptionA(layout, description, sizeof description), 0u);
  EXPECT_FALSE(ImmIsIME(layout));
  ZunTestSetImeDescription("ZUN Japanese Input");
  // No handler is installed yet, so the escape gives 0.
  EXPECT_EQ(ImmEscapeA(layout, context_, 2048, description), 0);

  // A private escape reaches the installed handler with its arguments; a
  // standard escape, a layout without an input method and a context that is
  // none do not.
  static struct {
    int calls = 0;
    UINT escape = 0;
    LPVOID data = nullptr;
  } seen;
  // The struct is static so that the lambda, which captures nothing, can reach it. It therefore
  // outlives the test and is cleared before use.
  seen = {};
  const ZUNIMEESCAPEPROC before = ZunTestSetImeEscapeProc([](HKL, HIMC, UINT escape, LPVOID data) -> LRESULT {
    ++seen.calls;
    seen.escape = escape;
    seen.data = data;
    return 0x1F01;
  });
  EXPECT_EQ(before, nullptr);
  EXPECT_EQ(ImmEscapeA(layout, context_, IME_ESC_PRIVATE_FIRST + 1, description), 0x1F01);
  EXPECT_EQ(seen.escape, IME_ESC_PRIVATE_FIRST + 1);
  EXPECT_EQ(seen.data, static_cast<LPVOID>(description));
  EXPECT_EQ(ImmEscapeA(layout, context_, 3, description), 0);
  // One past the end of the private range, so the handler isn't called.
  EXPECT_EQ(ImmEscapeA(layout, context_, IME_ESC_PRIVATE_LAST + 1, description), 0);
  EXPECT_EQ(ImmEscapeA(reinterpret_cast<HKL>(0x04090409), context_, IME_ESC_PRIVATE_FIRST, description), 0);
  EXPECT_EQ(ImmEscapeA(layout, reinterpret_cast<HIMC>(0x12345), IME_ESC_PRIVATE_FIRST, description), 0);
  // Still 1 after the four refused escapes: a 0 alone wouldn't show that the handler was skipped.
  EXPECT_EQ(seen.calls, 1);
  // Removing the handler returns the one that was installed; later escapes give 0 again.
  EXPECT_NE(ZunTestSetImeEscapeProc(nullptr), nullptr);
  EXPECT_EQ(ImmEscapeA(layout, context_, IME_ESC_PRIVATE_FIRST, description), 0);

  EXPECT_EQ(ImmGetVirtualKey(window_), static_cast<UINT>(VK_PROCESSKEY));
  ASSERT_TRUE(ZunTestImeKey(VK_CONVERT));
  rec::pump();
  const auto keys = rec::only(rec::take(), {WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 1u);
  // The window sees only VK_PROCESSKEY for a key the input method takes; ImmGetVirtualKey tells
  // which key it really was.
  EXPECT_EQ(keys[0].wp, static_cast<WPARAM>(VK_PROCESSKEY));
  EXPECT_EQ(ImmGetVirtualKey(window_), static_cast<UINT>(VK_CONVERT));
  // The thread's context keeps its last key: it goes back to its first one.
  ASSERT_TRUE(ZunTestImeKey(VK_PROCESSKEY));
  rec::pump();
}

}  // namespace
