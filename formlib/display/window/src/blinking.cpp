// Blinking fields on timer 456 of their window, and the bracketing of the
// field drawing routines with the window DC.
#include <cstring>

#include "window_layer.h"

namespace {

bool blinkingEnabled(const WCT* session) {
  return session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_BLINK);
}

UINT blinkInterval(const WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  const bool given = info && (info->numbersGiven >> MD_NUM_BLINKTIME & 1) && info->blinkTime;
  return given ? info->blinkTime : MD_BLINK_DEFAULT_MS;
}

PCT* blockOf(void* block) {
  return std::memcmp(static_cast<MdListLinks*>(block)->tag, "WCT ", 4) == 0 ? nullptr : static_cast<PCT*>(block);
}

// Runs a drawing routine inside a DC of the block's window; -1 when no DC.
template <class Draw>
LONG bracketed(PCT* block, Draw draw) {
  const int begun = MdwBeginDraw(block);
  if (begun < 0) return -1;
  const LONG result = draw();
  if (begun == 0) MdwEndDraw(block);
  return result;
}

bool ownCaretShown(const PCT* block) {
  return block->draw.caretShown && (block->draw.caretKind & MD_CARET_KIND_MASK) >= MD_CARET_CELL;
}

}  // namespace

void MdwStartBlinkTimer(void* block) {
  WCT* session = MdwSessionOfBlock(block);
  if (!blinkingEnabled(session)) return;
  MdDrawContext* context = MdwDrawContextOf(block);
  SetTimer(context->window, MD_BLINK_TIMER, blinkInterval(session), nullptr);
  context->blinkFlags = static_cast<BYTE>((context->blinkFlags & ~MD_BLINK_HIDDEN) | MD_BLINK_ON);
}

void MdwStopBlinkTimer(void* block) {
  MdDrawContext* context = MdwDrawContextOf(block);
  KillTimer(context->window, MD_BLINK_TIMER);
  if (context->blinkFlags & MD_BLINK_HIDDEN) MdwBlinkStep(block);
  context->blinkFlags &= static_cast<BYTE>(~MD_BLINK_ON);
}

void MdwBlinkStep(void* block) {
  MdDrawContext* context = MdwDrawContextOf(block);
  if (!IsWindowVisible(context->window) || !(context->blinkFlags & MD_BLINK_ON) || !context->blinkingFields) return;
  context->blinkFlags ^= MD_BLINK_HIDDEN;
  context->blinkFlags |= MD_BLINK_STEP;
  WCT* session = MdwSessionOfBlock(block);
  if (PCT* pct = blockOf(block)) {
    const RECT formArea{pct->areaFirstColumn, pct->areaFirstLine, pct->areaFirstColumn + pct->areaColumns,
                        pct->areaFirstLine + pct->areaLines};
    const RECT fieldArea{0, 0, pct->formColumns, pct->formLines};
    if (pct->pageListFlag && pct->pages.first) {
      for (MdListLinks* l = pct->pages.first; l; l = l->next) {
        PCT* page = reinterpret_cast<PCT*>(l);
        MdwPaintBlinkingFields(session, page);
        MdwDrawRuledLines(session, page, &formArea);
        MdwDrawRuledLines(session, page, &fieldArea);
      }
    } else {
      MdwPaintBlinkingFields(session, pct);
      MdwDrawRuledLines(session, pct, &formArea);
      MdwDrawRuledLines(session, pct, &fieldArea);
    }
  }
  context->blinkFlags &= static_cast<BYTE>(~MD_BLINK_STEP);
}

LONG MdwDrawFieldText(WCT* session, PCT* block, WORD field, const void* text) {
  return bracketed(block, [&] { return MdwPaintFieldText(session, block, field, text); });
}

LONG MdwDrawRuledLines(WCT* session, PCT* block, const RECT* area) {
  return bracketed(block, [&] { return MdwPaintRuledLines(session, block, area); });
}

LONG MdwDrawBoxes(WCT* session, PCT* block, const RECT* area) {
  return bracketed(block, [&] { return MdwPaintBoxes(session, block, area); });
}

LONG MdwDrawFieldFrames(PCT* block) {
  return bracketed(block, [&] { return MdwPaintFieldFrames(block); });
}

LONG MdwDrawFieldFrame(PCT* block, WORD field) {
  return bracketed(block, [&] {
    const bool caret = ownCaretShown(block);
    if (caret) MdwHideOwnCaret(block);
    const LONG result = MdwPaintFieldFrame(block, field);
    if (caret) MdwShowOwnCaret(block);
    return result;
  });
}
