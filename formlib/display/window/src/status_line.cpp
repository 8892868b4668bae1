// The status line at the bottom of the session window: the insert-mode text,
// the input-mode indicator and the message, in the texts of the country
// record, and the parts of the strip that a change of mode or message
// repaints.
#include "window_layer.h"

namespace {

const MdCountryRecord& country() { return MdwState().country; }

const char* statusText(MdStatusText which) { return country().statusTexts[which]; }

int statusLength(MdStatusText which) {
  const DWORD n = country().statusLengths[which];
  return n < MD_TEXT_SIZE ? static_cast<int>(n) : MD_TEXT_SIZE - 1;
}

bool statusLineShown(const WCT* session) {
  return session->windowInfo && !(MdwWindowFlags(session->windowInfo) & MD_WINDOW_NO_STATUS);
}

// The hidden mark is the session's: the indicator control sets and clears
// it; while it stands the strip shows no mode texts or indicator.
bool showsIndicators(const WCT* session) { return statusLineShown(session) && !session->statusLineHidden; }

// The strip: the frame's client area below the client window.
RECT stripOf(const WCT* session) {
  RECT r{};
  GetClientRect(session->frameWindow, &r);
  r.top = r.bottom - session->drawing.statusLineHeight;
  return r;
}

void invalidateLeft(const WCT* session, int width) {
  RECT r = stripOf(session);
  r.right = width;
  InvalidateRect(session->frameWindow, &r, FALSE);
}

// The mode word the indicator shows: read from the window while the session
// lets the keyboard's mode run, the stored one while it keeps its own.
DWORD indicatorMode(const WCT* session) {
  if (session->stateFlags & MD_WCT_INPUT_MODE_HELD) return session->inputModeWord;
  return MdwGetInputMode(session->frameWindow);
}

MdStatusText indicatorOf(const WCT* session, DWORD mode) {
  if (mode & MD_MODE_KANA_LOCK) return MD_STATUS_KANA;
  if (session->numericFlag) return MD_STATUS_NUMERIC;
  return MD_STATUS_ALPHABETIC;
}

HFONT normalFont(const WCT* session) {
  if (!session->fontSet) return nullptr;
  const auto* record = static_cast<const MdFontRecord*>(GlobalLock(session->fontSet));
  HFONT font = record ? record->fonts[MD_FONT_NORMAL] : nullptr;
  if (record) GlobalUnlock(session->fontSet);
  return font;
}

}  // namespace

void MdwDrawStatusLine(HDC dc, WCT* session) {
  if (!dc || !statusLineShown(session)) return;
  const RECT strip = stripOf(session);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF ink = MdwColour(session, MD_INDEX_FOREGROUND);
  HBRUSH brush = CreateSolidBrush(face);
  FillRect(dc, &strip, brush);
  DeleteObject(brush);
  const COLORREF oldInk = SetTextColor(dc, ink);
  const COLORREF oldBack = SetBkColor(dc, face);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HFONT font = normalFont(session);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;

  const int cell = session->cellWidth;
  const int y = strip.bottom - session->cellHeight - 2;
  int x = cell;
  const MdStatusText mode = session->insertMode ? MD_STATUS_INSERT : MD_STATUS_BLANK_MARK;
  TextOutA(dc, x, y, statusText(mode), statusLength(mode));
  x += 2 * statusLength(mode) * cell;
  if (showsIndicators(session)) {
    const DWORD word = indicatorMode(session);
    if (!(word & MD_MODE_IME_OPEN)) {
      const MdStatusText indicator = indicatorOf(session, word);
      TextOutA(dc, x, y, statusText(indicator), statusLength(indicator));
      x += 2 * statusLength(indicator) * cell;
    }
  }
  if (session->statusMessage) {
    TextOutA(dc, x, y, statusText(MD_STATUS_COMMUNICATING), statusLength(MD_STATUS_COMMUNICATING));
  } else if (session->statusTextLength) {
    const int n = session->statusTextLength < sizeof session->statusText ? session->statusTextLength
                                                                         : static_cast<int>(sizeof session->statusText);
    TextOutA(dc, x, y, session->statusText, n);
  }

  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, strip.left, strip.top, nullptr);
  LineTo(dc, strip.right, strip.top);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (oldFont) SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  SetBkColor(dc, oldBack);
  SetTextColor(dc, oldInk);
}

void MdwRedrawStatusLine(WCT* session) {
  if (!session->frameWindow) return;
  const RECT strip = stripOf(session);
  InvalidateRect(session->frameWindow, &strip, FALSE);
  UpdateWindow(session->frameWindow);
}

void MdwRedrawIndicator(WCT* session) {
  if (!session->frameWindow) return;
  invalidateLeft(session, 2 * statusLength(MD_STATUS_INSERT) * session->cellWidth);
}

void MdwRedrawModeIndicator(WCT* session) {
  if (!session->frameWindow || !showsIndicators(session)) return;
  invalidateLeft(session, 4 * statusLength(MD_STATUS_KANA) * session->cellWidth);
}

LONG MdwSetStatusText(WCT* session, WORD message) {
  if (!statusLineShown(session)) return 0;
  session->statusMessage = message;
  MdwRedrawStatusLine(session);
  return 0;
}
