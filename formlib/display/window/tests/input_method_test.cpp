// The input method through the windows library's input context: open
// status, conversion mode both ways, the composition font and window, the
// cancel of a composition, the old level that sends nothing, the maker's
// input method by its description, the indicator codes, the bound
// entries, a block's suspended input method and its mode notice, and the
// private protocol of the maker's input method (played by the windows
// library's escape handler).
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "w32base/testapi.h"
#include "w32user/imm.h"

namespace {

using md10_test::FrameSession;

// Fixture that pairs two views of one input context. Tests send requests through MdwImeCall by way
// of call() and then read the result straight from the Imm functions on context_, so a library
// getter and setter that were wrong in the same way could not hide each other.
class InputMethod : public testing::Test {
 protected:
  // The entries are bound before the window and context exist, because each later request goes
  // through them. A failure here is fatal, so the test body is skipped, though TearDown still
  // runs.
  void SetUp() override {
    ASSERT_EQ(MdwLoadImeEntries(), 1);
    window_ =
        CreateWindowExA(0, "STATIC", "ime", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    context_ = ImmGetContext(window_);
  }
  // Closes the input method and zeroes the conversion status while the context is still held, so
  // the next test starts closed; several tests expect a false open status without setting it
  // first. The context is released before its window goes.
  void TearDown() override {
    ImmSetOpenStatus(context_, FALSE);
    ImmSetConversionStatus(context_, 0, 0);
    ImmReleaseContext(window_, context_);
    DestroyWindow(window_);
  }
  // Sends one request built from zeros, so a call that gives only a type carries no data block, a
  // zero position and an empty area. Tests that need those members fill an MdImeRequest
  // themselves.
  LONG call(WORD type, WORD flags = 0, DWORD mode = 0) {
    MdImeRequest request{};
    request.type = type;
    request.flags = flags;
    request.mode = mode;
    return MdwImeCall(window_, &request);
  }
  // Reads the conversion bits from the context itself, not through MD_IME_GET_MODE; the sentence
  // mode is fetched because the function wants a place for it, and dropped.
  DWORD conversion() {
    DWORD c = 0, s = 0;
    ImmGetConversionStatus(context_, &c, &s);
    return c;
  }
  md10_test::ImeDescription description_{"test input method"};
  HWND window_ = nullptr;
  HIMC context_ = nullptr;
};

TEST_F(InputMethod, OpenStatusIsSetAndRead) {
  // The wanted open state travels in the flags member: 1 opens, 0 closes. The getter's answer must
  // agree with the context after both.
  call(MD_IME_SET_OPEN, 1);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  EXPECT_EQ(call(MD_IME_GET_OPEN), 1);
  call(MD_IME_SET_OPEN, 0);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  EXPECT_EQ(call(MD_IME_GET_OPEN), 0);
}

TEST_F(InputMethod, EachModeBitSetsTheConversionStatus) {
  // Rows that expect a bit to go away start with that bit set, as a call that did nothing would
  // otherwise pass. Hiragana starts from the katakana bit alone: the result needs that bit cleared
  // and the native bit added.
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
    // Sets the starting status anew for each row, since the library call changes some bits and
    // leaves the rest; without this a row would inherit the one before.
    ImmSetConversionStatus(context_, c.start, 0);
    call(MD_IME_SET_MODE, 0, c.mode);
    EXPECT_EQ(conversion(), c.result) << std::hex << c.mode;
  }
}

TEST_F(InputMethod, TheConversionStatusReadsAsModeBits) {
  // Reading back gives one bit from each pair, with absence reported by a bit of its own: status 0
  // reads as alphanumeric, single, no roman and no code, not as 0.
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
  // The font is handed over as a global memory block. It is filled under a lock and unlocked
  // before the call, so the receiver can lock it itself.
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof wanted);
  std::memcpy(GlobalLock(data), &wanted, sizeof wanted);
  GlobalUnlock(data);
  MdImeRequest request{};
  request.type = MD_IME_COMPOSITION_FONT;
  request.data = data;
  MdwImeCall(window_, &request);
  // The block stays the test's own and is freed before the font is read back, so the answer below
  // cannot depend on the block still being there.
  GlobalFree(data);
  LOGFONTA got{};
  ASSERT_TRUE(ImmGetCompositionFontA(context_, &got));
  EXPECT_EQ(got.lfHeight, -23);
  EXPECT_STREQ(got.lfFaceName, "IPAGothic");
  // A request without a data block asks for the fallback. The height of -23 and the face set above
  // must be replaced by those of the stock system font.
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
  // With no buffer and length 0 the function returns the size of the composition string in bytes,
  // so a value above 0 proves there is a composition to cancel. Without this check the later 0
  // would prove nothing.
  ASSERT_GT(ImmGetCompositionStringA(context_, GCS_COMPSTR, nullptr, 0), 0);
  call(MD_IME_COMPOSITION_WINDOW, MD_IME_CANCEL_COMPOSITION);
  EXPECT_EQ(ImmGetCompositionStringA(context_, GCS_COMPSTR, nullptr, 0), 0);
  // The same request type places the window when its flags say so. Position and area are separate
  // members, so the current position and the area's lower edge, 48, are both checked.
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
  // Dispatches what the composition left in the queue while the window still exists, before
  // TearDown destroys it.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Two separate conditions hold requests back: an input method without a description, and an
// operating system level of 350. Each is tried alone, with the description put back before the
// level is lowered.
TEST_F(InputMethod, NothingChangesWithoutADescriptionOrAtTheOldLevel) {
  const DWORD before = conversion();
  ZunTestSetImeDescription(nullptr);
  call(MD_IME_SET_OPEN, 1);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  ZunTestSetImeDescription("test input method");
  // The level lives in state shared by the whole library, so it is saved and put back right after
  // the two calls; later tests would otherwise run at the old level.
  const WORD level = MdwState().osLevel;
  MdwState().osLevel = 350;
  call(MD_IME_SET_OPEN, 1);
  call(MD_IME_SET_MODE, 0, MD_MODE_KATAKANA);
  MdwState().osLevel = level;
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  EXPECT_EQ(conversion(), before);
}

// Recognition goes by the start of the description and minds case: "QIR input" counts, while "qir"
// and "A QIR" do not. The variant that takes no window must give the same answer as the one that
// does.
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

TEST_F(InputMethod, UnboundEntriesChangeNothingAndAFailedLoadSaysSo) {
  // With the entries released, a request leaves the status alone and the description test answers
  // 0, even though the window and context are still valid.
  MdwFreeImeLibraries();
  call(MD_IME_SET_OPEN, 1);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  EXPECT_EQ(MdwIsQirImeActive(window_), 0);
  // Binding again after a release must restore working calls within the same process; the open
  // request that had no effect a moment ago now takes effect.
  ASSERT_EQ(MdwLoadImeEntries(), 1);
  call(MD_IME_SET_OPEN, 1);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  // "user32.dll" does not load: the input context's entries still bind.
  MdwFreeImeLibraries();
  ZunTestFailCall("LoadLibraryA", 1, ERROR_MOD_NOT_FOUND);
  // The result is 0 if one library is missing, yet the entries that could be bound stay usable, as
  // the close request below shows. A result of 0 therefore does not mean that nothing works.
  EXPECT_EQ(MdwLoadImeEntries(), 0);
  ZunTestClearFailures();
  call(MD_IME_SET_OPEN, 0);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  // Binds the full set again, which also proves that a partial load can be completed.
  // BlockInputMethod does not bind the entries in its own SetUp.
  EXPECT_EQ(MdwLoadImeEntries(), 1);
}

// The return value tells whether a change was sent: nonzero for closed to open and for open to
// closed, 0 when the status already matches.
TEST_F(InputMethod, TheImeIsOpenedOrClosedWhenItsStatusDiffers) {
  EXPECT_NE(MdwSetImeOpen(window_, 1), 0);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  EXPECT_EQ(MdwSetImeOpen(window_, 1), 0);  // already open: nothing sent
  EXPECT_NE(MdwSetImeOpen(window_, 0), 0);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
}

TEST_F(InputMethod, AModeWordSetsTheTogglesUnlessCapsLockIsKept) {
  // In the keyboard state array the low bit of a toggle key's byte is its on/off state, and the
  // high bit means held down. Caps Lock is cleared first so that the mode word's effect on it can
  // be seen.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CAPITAL] = 0;
  SetKeyboardState(keys);
  // A null session info means no CAPSCNTL switch is consulted, so the Caps Lock bit in the word is
  // applied directly.
  MdwSetInputMode(window_, MD_MODE_ALPHANUMERIC | MD_MODE_CAPS_LOCK | MD_MODE_SCROLL_LOCK, nullptr);
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_CAPITAL] & 1, 1);
  EXPECT_EQ(keys[VK_SCROLL] & 1, 1);
  EXPECT_FALSE(ImmGetOpenStatus(context_));
  EXPECT_TRUE(MdwGetInputMode(window_) & MD_MODE_CAPS_LOCK);
  // CAPSCNTL N keeps the user's Caps Lock.
  FrameSession kept;
  kept.setSwitch(MD_SW_CAPSCNTL, 'N');
  // The word names neither lock. Scroll Lock goes off, but Caps Lock, on since the first call,
  // stays on because of the switch; the same word without session info then turns it off.
  MdwSetInputMode(window_, MD_MODE_ALPHANUMERIC, kept.info());
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_CAPITAL] & 1, 1);
  EXPECT_EQ(keys[VK_SCROLL] & 1, 0);
  MdwSetInputMode(window_, MD_MODE_ALPHANUMERIC, nullptr);
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_CAPITAL] & 1, 0);
  // Open in hiragana without roman input: the Kana lock comes on.
  MdwSetInputMode(window_, MD_MODE_IME_OPEN | MD_MODE_HIRAGANA | MD_MODE_NO_ROMAN, nullptr);
  EXPECT_TRUE(ImmGetOpenStatus(context_));
  const DWORD mode = MdwGetInputMode(window_);
  // Masked to the four bits this call decides, as the word read back also holds others, such as
  // the width, that the test does not fix.
  EXPECT_EQ(mode & (MD_MODE_IME_OPEN | MD_MODE_HIRAGANA | MD_MODE_NO_ROMAN | MD_MODE_KANA_LOCK),
            MD_MODE_IME_OPEN | MD_MODE_HIRAGANA | MD_MODE_NO_ROMAN | MD_MODE_KANA_LOCK);
  EXPECT_EQ(MdwInputIndicator(mode), 0x56);
  // TearDown resets the input context but not the keyboard toggles, so the locks are dealt with
  // here by an empty mode word.
  MdwSetInputMode(window_, 0, nullptr);
}

// A session window with one I/O window, for the calls that take a block.
class BlockInputMethod : public testing::Test {
 protected:
  // The recorded dispatches are one list shared between tests, so it is emptied before and after
  // each. The session window has to exist before the I/O window, and the block needs its tag and
  // session before MdwCreateIoWindow is called.
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    md10_test::dispatched().clear();
    ASSERT_EQ(session_.create(), 0);
    std::memcpy(io_.links.tag, "PCT ", 4);
    io_.session = session_.get();
    ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io_), 0);
    context_ = ImmGetContext(session_->clientWindow);
  }
  // The mode is reset while the client window and context still exist. The I/O window goes next,
  // and the session itself last, when its member is destroyed after this method.
  void TearDown() override {
    MdwSetInputMode(session_->clientWindow, 0, nullptr);
    ImmReleaseContext(session_->clientWindow, context_);
    MdwDestroyChildWindow(&io_);
    md10_test::dispatched().clear();
  }
  // Declared before the session, so it is destroyed after it: the input method keeps its
  // description while the session window is taken down.
  md10_test::ImeDescription description_{"test input method"};
  FrameSession session_;
  PCT io_{};
  HIMC context_ = nullptr;
};

TEST_F(BlockInputMethod, SuspendingOpensTheImeAndResumingPutsTheKanaLockBack) {
  HWND window = session_->clientWindow;
  // Starts closed with the Kana lock on, the state that suspending has to remember. A null block
  // counts as not suspended.
  MdwSetInputMode(window, MD_MODE_KANA_LOCK, nullptr);
  EXPECT_EQ(MdwIsImeSuspended(&io_), 0);
  EXPECT_EQ(MdwIsImeSuspended(nullptr), 0);
  MdwSuspendIme(&io_);
  EXPECT_EQ(MdwIsImeSuspended(&io_), 1);
  // Suspending records two things in the session: the open bit in its mode word and the Kana lock
  // found at that moment. Resuming works from these, not from the current keyboard state.
  EXPECT_TRUE(session_->inputModeWord & MD_MODE_IME_OPEN);
  EXPECT_EQ(session_->kanaLockRemembered, 1);
  // Opened with roman input: the Kana lock went off meanwhile.
  MdwSetInputMode(window, MD_MODE_IME_OPEN | MD_MODE_HIRAGANA | MD_MODE_ROMAN, nullptr);
  EXPECT_FALSE(MdwGetInputMode(window) & MD_MODE_KANA_LOCK);
  MdwResumeIme(&io_);
  EXPECT_EQ(MdwIsImeSuspended(&io_), 0);
  EXPECT_TRUE(MdwGetInputMode(window) & MD_MODE_KANA_LOCK);
  EXPECT_FALSE(session_->inputModeWord & MD_MODE_IME_OPEN);
  // Resuming a closed input method changes nothing.
  session_->inputModeWord = 0x1234;
  MdwResumeIme(&io_);
  EXPECT_EQ(session_->inputModeWord, 0x1234u);
}

TEST_F(BlockInputMethod, TheModeNoticeCarriesTheIndicatorCode) {
  // The rows depend on their order. The last one gives 0x60, where Caps Lock alone gives 0x50 in
  // the InputIndicator table below, because roman input set by the second row is still in the
  // conversion status.
  const struct {
    DWORD mode;
    BYTE code;
  } cases[] = {
      {MD_MODE_IME_OPEN | MD_MODE_HIRAGANA | MD_MODE_DOUBLE | MD_MODE_NO_ROMAN, 0x56},
      {MD_MODE_IME_OPEN | MD_MODE_KATAKANA | MD_MODE_SINGLE | MD_MODE_ROMAN, 0x63},
      // Closed with Caps Lock; the conversion mode keeps the roman input of
      // the row before.
      {MD_MODE_CAPS_LOCK, 0x60},
  };
  for (const auto& c : cases) {
    MdwSetInputMode(session_->clientWindow, c.mode, nullptr);
    // Cleared after the mode is set and before the notice is asked for, so the single dispatch
    // counted below can come only from MdwShowInputModeOf.
    md10_test::dispatched().clear();
    MdwShowInputModeOf(&io_);
    ASSERT_EQ(md10_test::dispatched().size(), 1u);
    const md10_test::Dispatched& d = md10_test::dispatched()[0];
    EXPECT_EQ(d.code, MD_CODE_KEY);
    EXPECT_EQ(d.block, &io_);
    EXPECT_EQ(d.copy.body.event.kind(), 0);
    EXPECT_EQ(d.copy.body.event.x, 1);
    EXPECT_EQ(d.copy.body.event.detail, c.code) << std::hex << c.mode;
  }
  md10_test::dispatched().clear();
  EXPECT_EQ(MdwShowInputModeOf(nullptr), 0);
  EXPECT_TRUE(md10_test::dispatched().empty());
}

// The maker's input method as the escape handler plays it: an answer for
// each sub-request, and what each escape carried.
struct QirEscapes {
  // Keyed by sub-request number. One without an entry is answered with 0, which the protocol tests
  // use as a refusal.
  std::map<WORD, LPARAM> answers;
  // This list and the three after it grow together, one entry per escape, so equal positions
  // describe the same escape and the order shows the order of sending.
  std::vector<WORD> subRequests;
  std::vector<DWORD> values;
  std::vector<BYTE> characterSets;
  std::vector<DWORD> sizes;
  std::vector<BYTE> fontBlock;  // the last font block sent
};
// Global because the escape callback has no parameter through which a test could pass its own
// object; QirProtocol empties it before each test.
QirEscapes g_qir;

// Records what an escape carried and answers from the table. Escapes with another code get 0 and
// leave no trace in the lists.
LRESULT CALLBACK playQir(HKL, HIMC, UINT escape, LPVOID data) {
  if (escape != MD_QIR_ESCAPE) return 0;
  const auto* record = static_cast<const MdQirEscape*>(data);
  const MdImeRequest* request = record->request;
  g_qir.sizes.push_back(record->size);
  g_qir.subRequests.push_back(request->flags);
  g_qir.values.push_back(request->value);
  g_qir.characterSets.push_back(request->characterSet);
  if (request->data) {
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(request->data));
    // The bytes are copied out during the call, because the request and its block belong to the
    // sender and need not outlive the escape.
    g_qir.fontBlock.assign(bytes, bytes + GlobalSize(request->data));
    GlobalUnlock(request->data);
  }
  auto it = g_qir.answers.find(request->flags);
  return it != g_qir.answers.end() ? it->second : 0;
}

class QirProtocol : public InputMethod {
 protected:
  void SetUp() override {
    // The base comes first: it binds the entries and makes the window and context. Only then is
    // the description changed to one that the library recognises, and the handler installed.
    InputMethod::SetUp();
    ZunTestSetImeDescription("QIR 2000");
    ZunTestSetImeEscapeProc(playQir);
    g_qir = {};
    for (int i = 0; i < MD_QIR_FONTS; ++i) {
      // Each record differs in height, character set and face, so a font in the wrong place is
      // noticed: record 2 has height -12, character set 0x82 and face "face2". The font lies at
      // the start of its record and the rest is zero.
      LOGFONTA font{};
      font.lfHeight = -(10 + i);
      font.lfCharSet = static_cast<BYTE>(0x80 + i);
      std::strcpy(font.lfFaceName, ("face" + std::to_string(i)).c_str());
      fonts_[i] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(MdFontRecord));
      std::memcpy(GlobalLock(fonts_[i]), &font, sizeof font);
      GlobalUnlock(fonts_[i]);
    }
  }
  void TearDown() override {
    for (HGLOBAL f : fonts_) GlobalFree(f);
    ZunTestSetImeEscapeProc(nullptr);
    InputMethod::TearDown();
  }
  // The LOGFONT that the font block holds at a place.
  static LOGFONTA fontAt(size_t place) {
    LOGFONTA font{};
    // A block too short for a font at this place yields a zeroed one, so the comparison fails
    // instead of reading beyond the bytes received.
    if (g_qir.fontBlock.size() >= place + sizeof font) std::memcpy(&font, g_qir.fontBlock.data() + place, sizeof font);
    return font;
  }
  HGLOBAL fonts_[MD_QIR_FONTS] = {};
};

// Turning the mode on sends 0x1F01 and returns 0 when the same number comes back; turning it off
// sends 0x1000 and returns 1 on the answer 0x1F00. The character set, 5, goes along in both.
TEST_F(QirProtocol, TheModeSwitchSucceedsOnItsAnswer) {
  g_qir.answers[10001] = 0x1F01;
  EXPECT_EQ(MdwQirSetMode(window_, 1, 5), 0);
  g_qir.answers[10001] = 0x1F00;
  EXPECT_EQ(MdwQirSetMode(window_, 0, 5), 1);
  EXPECT_EQ(g_qir.subRequests, (std::vector<WORD>{10001, 10001}));
  EXPECT_EQ(g_qir.values, (std::vector<DWORD>{0x1F01, 0x1000}));
  EXPECT_EQ(g_qir.characterSets, (std::vector<BYTE>{5, 5}));
  EXPECT_EQ(g_qir.sizes, (std::vector<DWORD>{MD_QIR_ESCAPE_SIZE, MD_QIR_ESCAPE_SIZE}));
  // Another input method is sent nothing.
  ZunTestSetImeDescription("test input method");
  // -1 is the result when nothing was sent, distinct from the 0 and 1 that follow an answer; the
  // count of sub-requests stays at 2.
  EXPECT_EQ(MdwQirSetMode(window_, 1, 5), -1);
  EXPECT_EQ(g_qir.subRequests.size(), 2u);
}

TEST_F(QirProtocol, TheFourFontsGoInTheirPlacesAndTheSecondRequestFollowsARefusal) {
  g_qir.answers[10001] = 0x1F01;
  g_qir.answers[10002] = 0x1F00;
  EXPECT_EQ(MdwQirSetFonts(window_, fonts_, 3), 0);
  // The mode switch, 10001, has to be accepted first; 10002 then carries the fonts. As 10002 is
  // accepted here, 10003 is not sent.
  EXPECT_EQ(g_qir.subRequests, (std::vector<WORD>{10001, 10002}));
  ASSERT_EQ(g_qir.fontBlock.size(), static_cast<size_t>(MD_QIR_FONT_BLOCK_SIZE));
  // The first record's font at 0, the third's at 60, the second's at 120,
  // the fourth's at 180.
  const struct {
    // The places are 60 bytes apart, the size of one LOGFONTA: five 4-byte numbers, eight single
    // bytes and a 32-byte face name.
    size_t place;
    int record;
  } places[] = {{0, 0}, {60, 2}, {120, 1}, {180, 3}};
  for (const auto& p : places) {
    const LOGFONTA font = fontAt(p.place);
    EXPECT_EQ(font.lfHeight, -(10 + p.record)) << p.place;
    EXPECT_EQ(font.lfCharSet, 0x80 + p.record) << p.place;
    EXPECT_EQ(std::string(font.lfFaceName), "face" + std::to_string(p.record)) << p.place;
  }
  // 10002 refused: 10003 is sent, and decides.
  g_qir.subRequests.clear();
  g_qir.answers[10002] = 0;
  g_qir.answers[10003] = 0x1F00;
  EXPECT_EQ(MdwQirSetFonts(window_, fonts_, 3), 0);
  EXPECT_EQ(g_qir.subRequests, (std::vector<WORD>{10001, 10002, 10003}));
  g_qir.answers[10003] = 0;
  EXPECT_EQ(MdwQirSetFonts(window_, fonts_, 3), 1);
  // A refused mode switch sends no fonts; a missing record sends nothing.
  g_qir.subRequests.clear();
  g_qir.answers[10001] = 0;
  // Returns 1 as it did when both font requests were refused, so the result alone does not tell
  // which step failed; the list of sub-requests does.
  EXPECT_EQ(MdwQirSetFonts(window_, fonts_, 3), 1);
  EXPECT_EQ(g_qir.subRequests, (std::vector<WORD>{10001}));
  g_qir.subRequests.clear();
  // The third record is null. All four are checked before the first escape, so not even the mode
  // switch goes out.
  const HGLOBAL partial[MD_QIR_FONTS] = {fonts_[0], fonts_[1], nullptr, fonts_[3]};
  EXPECT_EQ(MdwQirSetFonts(window_, partial, 3), -1);
  EXPECT_TRUE(g_qir.subRequests.empty());
}

TEST(FieldInputMode, EachAttributeChoosesItsMode) {
  // These two bits must come through every row unchanged, whichever attribute is applied.
  constexpr DWORD kept = MD_MODE_IME_OPEN | MD_MODE_NUM_LOCK;
  // From an open full-width hiragana roman mode with Kana lock.
  constexpr DWORD start = kept | MD_MODE_HIRAGANA | MD_MODE_DOUBLE | MD_MODE_ROMAN | MD_MODE_KANA_LOCK;
  // Attribute 0x0001 drops hiragana, the width and the Kana lock, and adds alphanumeric and Caps
  // Lock. Katakana, 0x0008, is the row that keeps the Kana lock, and 0x0040 swaps roman for no
  // roman. Adding 0x2000 to 0x0040 cancels that swap, so roman stays.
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
  // A zeroed session record without a window of its own is enough, because the window is passed
  // separately; the test reads back its mode word.
  WCT session{};
  // Without roman input (roman input clears the Kana lock again).
  ImmSetConversionStatus(context_, 0, 0);
  // Two attributes act in one call: katakana gives the native and katakana bits, and double gives
  // the full-shape bit.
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
  // The base TearDown leaves the keyboard alone, so the Kana toggle is cleared here, or it would
  // carry over into later tests.
  keys[VK_KANA] = 0;
  SetKeyboardState(keys);
}

TEST(InputIndicator, TheCodesOfTheModeWords) {
  constexpr DWORD open = MD_MODE_IME_OPEN, caps = MD_MODE_CAPS_LOCK;
  // The rows follow a pattern: 0x50, plus 0x10 with roman input, plus 4 for double width, plus 0
  // for Caps Lock, 1 for plain alphanumeric, 2 for hiragana or 3 for katakana. Double katakana
  // without roman is 0x50 + 4 + 3 = 0x57. When closed, the Kana lock outranks Caps Lock.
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
