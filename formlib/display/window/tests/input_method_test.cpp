// The input method through the windows library's input context: open
// status, conversion mode both ways, the composition font and window, the
// cancel of a composition, the old level that sends nothing, the maker's
// input method by its description, and the indicator codes.
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "w32user/imm.h"

namespace {

class InputMethod : public testing::Test {
 protected:
  void SetUp() override {
    ZunTestSetImeDescription("test input method");
    window_ =
        CreateWindowExA(0, "STATIC", "ime", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    context_ = ImmGetContext(window_);
  }
  void TearDown() override {
    ImmSetOpenStatus(context_, FALSE);
    ImmSetConversionStatus(context_, 0, 0);
    ImmReleaseContext(window_, context_);
    DestroyWindow(window_);
    ZunTestSetImeDescription(nullptr);
  }
  LONG call(WORD type, WORD flags = 0, DWORD mode = 0) {
    MdImeRequest request{};
    request.type = type;
    request.flags = flags;
    request.mode = mode;
    return MdwImeCall(window_, &request);
  }
  DWORD conversion() {
    DWORD c = 0, s = 0;
    ImmGetConversionStatus(context_, &c, &s);
    return c;
  }
  HWND window_ = nullptr;
  HIMC context_ = nullptr;
};

TEST_F(InputMethod, OpenStatusIsSetAndRead) {
  call(MD_IME_SET_OPEN, 1);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  EXPECT_EQ(call(MD_IME_GET_OPEN), 1);
  call(MD_IME_SET_OPEN, 0);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  EXPECT_EQ(call(MD_IME_GET_OPEN), 0);
}

TEST_F(InputMethod, EachModeBitSetsTheConversionStatus) {
  const struct {
    DWORD start, mode, result;
  } cases[] = {
      {IME_CMODE_NATIVE | IME_CMODE_KATAKANA, MD_MODE_ALPHANUMERIC, 0},
      {0, MD_MODE_KATAKANA, IME_CMODE_NATIVE | IME_CMODE_KATAKANA},
      {IME_CMODE_KATAKANA, MD_MODE_HIRAGANA, IME_CMODE_NATIVE},
      {IME_CMODE_FULLSHAPE, MD_MODE_SINGLE, 0},
      {0, MD_MODE_DOUBLE, IME_CMODE_FULLSHAPE},
      {0, MD_MODE_ROMAN, IME_CMODE_ROMAN},
      {IME_CMODE_ROMAN, MD_MODE_NO_ROMAN, 0},
      {0, MD_MODE_CODE, IME_CMODE_SYMBOL},
      {IME_CMODE_SYMBOL, MD_MODE_NO_CODE, 0},
  };
  for (const auto& c : cases) {
    ImmSetConversionStatus(context_, c.start, 0);
    call(MD_IME_SET_MODE, 0, c.mode);
    EXPECT_EQ(conversion(), c.result) << std::hex << c.mode;
  }
}

TEST_F(InputMethod, TheConversionStatusReadsAsModeBits) {
  const struct {
    DWORD conversion, mode;
  } cases[] = {
      {0, MD_MODE_ALPHANUMERIC | MD_MODE_SINGLE | MD_MODE_NO_ROMAN | MD_MODE_NO_CODE},
      {IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE,
       MD_MODE_KATAKANA | MD_MODE_DOUBLE | MD_MODE_NO_ROMAN | MD_MODE_NO_CODE},
      {IME_CMODE_NATIVE | IME_CMODE_ROMAN | IME_CMODE_SYMBOL,
       MD_MODE_HIRAGANA | MD_MODE_SINGLE | MD_MODE_ROMAN | MD_MODE_CODE},
  };
  for (const auto& c : cases) {
    ImmSetConversionStatus(context_, c.conversion, 0);
    EXPECT_EQ(static_cast<DWORD>(call(MD_IME_GET_MODE)), c.mode) << std::hex << c.conversion;
  }
}

TEST_F(InputMethod, TheCompositionFontIsTheGivenOneOrTheSystemFonts) {
  LOGFONTA wanted{};
  wanted.lfHeight = -23;
  std::strcpy(wanted.lfFaceName, "IPAGothic");
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof wanted);
  std::memcpy(GlobalLock(data), &wanted, sizeof wanted);
  GlobalUnlock(data);
  MdImeRequest request{};
  request.type = MD_IME_COMPOSITION_FONT;
  request.data = data;
  MdwImeCall(window_, &request);
  GlobalFree(data);
  LOGFONTA got{};
  ASSERT_TRUE(ImmGetCompositionFontA(context_, &got));
  EXPECT_EQ(got.lfHeight, -23);
  EXPECT_STREQ(got.lfFaceName, "IPAGothic");
  call(MD_IME_COMPOSITION_FONT);
  LOGFONTA system{};
  GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system);
  ASSERT_TRUE(ImmGetCompositionFontA(context_, &got));
  EXPECT_EQ(got.lfHeight, system.lfHeight);
  EXPECT_STREQ(got.lfFaceName, system.lfFaceName);
}

TEST_F(InputMethod, TheCompositionIsCancelledOrItsWindowPlaced) {
  SetForegroundWindow(window_);
  SetFocus(window_);
  ImmSetOpenStatus(context_, TRUE);
  ASSERT_TRUE(ZunTestImeCompose("\x82\xA0"));
  ASSERT_GT(ImmGetCompositionStringA(context_, GCS_COMPSTR, nullptr, 0), 0);
  call(MD_IME_COMPOSITION_WINDOW, MD_IME_CANCEL_COMPOSITION);
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_COMPSTR, nullptr, 0), 0);
  MdImeRequest place{};
  place.type = MD_IME_COMPOSITION_WINDOW;
  place.flags = MD_IME_PLACE_COMPOSITION;
  place.position = POINT{12, 34};
  place.area = RECT{0, 0, 40, 48};
  MdwImeCall(window_, &place);
  COMPOSITIONFORM form{};
  ASSERT_TRUE(ImmGetCompositionWindow(context_, &form));
  EXPECT_EQ(form.ptCurrentPos.x, 12);
  EXPECT_EQ(form.ptCurrentPos.y, 34);
  EXPECT_EQ(form.rcArea.bottom, 48);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST_F(InputMethod, NothingChangesWithoutADescriptionOrAtTheOldLevel) {
  const DWORD before = conversion();
  ZunTestSetImeDescription(nullptr);
  call(MD_IME_SET_OPEN, 1);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  ZunTestSetImeDescription("test input method");
  const WORD level = MdwState().osLevel;
  MdwState().osLevel = 350;
  call(MD_IME_SET_OPEN, 1);
  call(MD_IME_SET_MODE, 0, MD_MODE_KATAKANA);
  MdwState().osLevel = level;
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  EXPECT_EQ(conversion(), before);
}

TEST_F(InputMethod, TheMakersInputMethodIsKnownByItsDescription) {
  const struct {
    const char* description;
    int active;
  } cases[] = {
      {"QIR input", 1}, {"\x82\x70\x82\x68\x82\x71 2000", 1}, {"qir", 0}, {"A QIR", 0}, {"test input method", 0}};
  for (const auto& c : cases) {
    ZunTestSetImeDescription(c.description);
    EXPECT_EQ(MdwIsQirImeActive(window_), c.active) << c.description;
    EXPECT_EQ(MdwIsQirImeActiveNow(), c.active) << c.description;
  }
}

TEST(FieldInputMode, EachAttributeChoosesItsMode) {
  constexpr DWORD kept = MD_MODE_IME_OPEN | MD_MODE_NUM_LOCK;
  // From an open full-width hiragana roman mode with Kana lock.
  constexpr DWORD start = kept | MD_MODE_HIRAGANA | MD_MODE_DOUBLE | MD_MODE_ROMAN | MD_MODE_KANA_LOCK;
  const struct {
    DWORD attributes, mode;
  } cases[] = {
      {0x0001, kept | MD_MODE_ALPHANUMERIC | MD_MODE_CAPS_LOCK | MD_MODE_ROMAN},
      {0x0002, kept | MD_MODE_ALPHANUMERIC | MD_MODE_ROMAN},
      {0x0004, kept | MD_MODE_HIRAGANA | MD_MODE_ROMAN},
      {0x0008, kept | MD_MODE_KATAKANA | MD_MODE_KANA_LOCK | MD_MODE_ROMAN},
      {0x0400, kept | MD_MODE_ALPHANUMERIC | MD_MODE_ROMAN},
      {0x0010, kept | MD_MODE_DOUBLE | MD_MODE_ROMAN},
      {0x0020, kept | MD_MODE_SINGLE | MD_MODE_ROMAN},
      {0x0040, kept | MD_MODE_NO_ROMAN},
      {0x0080, kept | MD_MODE_ROMAN},
      {0x2040, kept | MD_MODE_ROMAN},  // roman input not chosen
  };
  for (const auto& c : cases) EXPECT_EQ(MdwFieldInputMode(start, c.attributes), c.mode) << std::hex << c.attributes;
}

TEST_F(InputMethod, AKatakanaFieldOpensTheInputMethodWithKanaLock) {
  WCT session{};
  // Without roman input (roman input clears the Kana lock again).
  ImmSetConversionStatus(context_, 0, 0);
  MdwSetFieldInputMode(&session, window_, MD_FIELD_KATAKANA | MD_FIELD_DOUBLE);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  EXPECT_EQ(conversion() & (IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE),
            IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_KANA] & 0x01, 0x01);
  EXPECT_TRUE(session.inputModeWord & MD_MODE_KANA_LOCK);
  // A field that keeps the mode changes nothing.
  MdwSetFieldInputMode(&session, window_, MD_FIELD_MODE_KEPT | MD_FIELD_ALPHANUMERIC);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  keys[VK_KANA] = 0;
  SetKeyboardState(keys);
}

TEST(InputIndicator, TheCodesOfTheModeWords) {
  constexpr DWORD open = MD_MODE_IME_OPEN, caps = MD_MODE_CAPS_LOCK;
  const struct {
    DWORD mode;
    BYTE code;
  } cases[] = {
      {open | MD_MODE_ALPHANUMERIC | MD_MODE_SINGLE | MD_MODE_ROMAN | caps, 0x60},
      {open | MD_MODE_ALPHANUMERIC | MD_MODE_SINGLE | MD_MODE_ROMAN, 0x61},
      {open | MD_MODE_ALPHANUMERIC | MD_MODE_DOUBLE | MD_MODE_ROMAN | caps, 0x64},
      {open | MD_MODE_ALPHANUMERIC | MD_MODE_SINGLE | MD_MODE_NO_ROMAN | caps, 0x50},
      {open | MD_MODE_ALPHANUMERIC | MD_MODE_DOUBLE | MD_MODE_NO_ROMAN, 0x55},
      {open | MD_MODE_KATAKANA | MD_MODE_SINGLE | MD_MODE_ROMAN, 0x63},
      {open | MD_MODE_KATAKANA | MD_MODE_DOUBLE | MD_MODE_ROMAN, 0x67},
      {open | MD_MODE_KATAKANA | MD_MODE_SINGLE | MD_MODE_NO_ROMAN, 0x53},
      {open | MD_MODE_KATAKANA | MD_MODE_DOUBLE | MD_MODE_NO_ROMAN, 0x57},
      {open | MD_MODE_HIRAGANA | MD_MODE_DOUBLE | MD_MODE_ROMAN, 0x66},
      {open | MD_MODE_HIRAGANA | MD_MODE_DOUBLE | MD_MODE_NO_ROMAN, 0x56},
      {MD_MODE_KANA_LOCK | caps, 0x53},
      {caps, 0x50},
      {0, 0x51},
      {MD_MODE_ROMAN, 0x61},
      {open | MD_MODE_HIRAGANA | MD_MODE_KATAKANA | MD_MODE_ROMAN, 0x61},  // taken as closed
  };
  for (const auto& c : cases) EXPECT_EQ(MdwInputIndicator(c.mode), c.code) << std::hex << c.mode;
}

}  // namespace
