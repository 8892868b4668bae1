// Scroll bars: the ranges and positions that follow the visible part of the
// form, the translation of scroll-bar messages into the scroll requests of
// the I/O-window dispatcher (codes 48 line, 49 page, 50 thumb position), and
// the scrolling of a window's contents by whole cells.
#include <algorithm>
#include <initializer_list>

#include "window_layer.h"

namespace {

constexpr BYTE kLine = 1;
constexpr BYTE kPage = 2;
constexpr int kFromClient = 1;

// One axis of a block: what the range and the translation read.
struct Axis {
  int bar;             // SB_HORZ or SB_VERT
  BYTE back, forward;  // the directions of the kind byte
  BYTE thumbAxis;      // 1 horizontal, 2 vertical
  DWORD blockFlag;     // the block has this bar
  WORD switchedOff;
};
constexpr Axis kHorizontal{SB_HORZ, 4, 8, 1, MD_PCT_HSCROLL, MD_WINDOW_NO_HSCROLL};
constexpr Axis kVertical{SB_VERT, 1, 2, 2, MD_PCT_VSCROLL, MD_WINDOW_NO_VSCROLL};

// Gives a reference so that translate can write it. While either saved position is nonzero, the
// two functions that set the scroll bars leave them alone, so a drag is not disturbed.
WORD& savedThumb(PCT* block, const Axis& axis) {
  return axis.bar == SB_HORZ ? block->lastThumbColumn : block->lastThumbLine;
}

bool liveTracking(const WCT* session) { return session->drawing.liveTracking != 0; }

LONG fill(MdRequestNode* request, BYTE kind, BYTE unit, WORD position, LONG code) {
  MdEventFields& e = request->body.event;
  e.setKindAndClass(kind, unit);
  e.length = position;
  return code;
}

// Fills the request and returns its code, or returns 0 when the message asks for no scrolling. A
// message from the block first clears the saved thumb, so only a tracking message leaves one
// behind.
LONG translate(const Axis& axis, int source, WPARAM wParam, MdRequestNode* request, WCT* session, PCT* block) {
  const bool fromBlock = source != kFromClient && block;
  if (fromBlock) savedThumb(block, axis) = 0;
  const WORD position = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
    case SB_TOP:
      return fill(request, axis.back, kLine, 0, MD_CODE_SCROLL_LINE);
    case SB_LINEDOWN:
    case SB_BOTTOM:
      return fill(request, axis.forward, kLine, 0, MD_CODE_SCROLL_LINE);
    case SB_PAGEUP:
      return fill(request, axis.back, kPage, 0, MD_CODE_SCROLL_PAGE);
    case SB_PAGEDOWN:
      return fill(request, axis.forward, kPage, 0, MD_CODE_SCROLL_PAGE);
    case SB_THUMBTRACK:
      // Without live tracking the drag itself scrolls nothing; the request comes from
      // SB_THUMBPOSITION when the thumb is released.
      if (!liveTracking(session)) {
        if (block) block->resendMark = 0;
        return 0;
      }
      if (fromBlock) {
        savedThumb(block, axis) = position;
        // The mark is used up by one tracking message, which returns its request without moving
        // the thumbs of the two windows.
        if (block->resendMark) {
          block->resendMark = 0;
          return fill(request, axis.thumbAxis, 0, position, MD_CODE_SCROLL_THUMB);
        }
      }
      if (session->clientWindow) SetScrollPos(session->clientWindow, axis.bar, position, TRUE);
      if (block && block->window) SetScrollPos(block->window, axis.bar, position, TRUE);
      return fill(request, axis.thumbAxis, 0, position, MD_CODE_SCROLL_THUMB);
    case SB_ENDSCROLL:
      return 0;
    default:  // SB_THUMBPOSITION
      // With live tracking the tracking messages have already asked for the scrolling, so the
      // final position is dropped.
      if (liveTracking(session)) return 0;
      return fill(request, axis.thumbAxis, 0, position, MD_CODE_SCROLL_THUMB);
  }
}

struct AxisValues {
  WORD extent, firstVisible, lastVisible, offset;
};

AxisValues valuesOf(const PCT* block, const Axis& axis) {
  if (axis.bar == SB_HORZ)
    return {block->formColumns, block->firstVisibleColumn, block->lastVisibleColumn, block->originColumn};
  return {block->formLines, block->firstVisibleLine, block->lastVisibleLine, block->originLine};
}

void setBar(HWND window, const Axis& axis, const PCT* block) {
  const AxisValues v = valuesOf(block, axis);
  const MdScrollRange r = MdwScrollRange(1, v.extent, v.lastVisible);
  // The range is set without a redraw because the position call that follows redraws the bar, once
  // for both.
  SetScrollRange(window, axis.bar, r.minimum, r.maximum, FALSE);
  SetScrollPos(window, axis.bar, v.firstVisible + v.offset - 1, TRUE);
}

}  // namespace

MdScrollRange MdwScrollRange(int origin, int extent, int lastVisible) {
  // A form narrower than its window has nothing to scroll: never a range
  // that ends below its start.
  int h = std::max(0, (origin + extent - 1) - lastVisible);
  // Origin 1, extent 80 and last visible 60 give 20, so the range is 1 to 21. With the whole form
  // visible the 0 is raised to 1 and the range is 1 to 2; the maximum stays above the minimum.
  if (h <= origin - 1) h += origin;
  return {origin, (h ? h : origin) + 1};
}

LONG MdwTranslateHScroll(int source, WPARAM wParam, LPARAM, MdRequestNode* request, WCT* session, PCT* block) {
  return translate(kHorizontal, source, wParam, request, session, block);
}

LONG MdwTranslateVScroll(int source, WPARAM wParam, LPARAM, MdRequestNode* request, WCT* session, PCT* block) {
  return translate(kVertical, source, wParam, request, session, block);
}

LONG MdwSetClientScrollBars(WCT* session, PCT* block) {
  if (block->lastThumbColumn || block->lastThumbLine) return 0;
  const WORD off = MdwWindowFlags(session->windowInfo);
  for (const Axis* axis : {&kHorizontal, &kVertical})
    if (!(off & axis->switchedOff)) setBar(session->clientWindow, *axis, block);
  return 0;
}

LONG MdwSetBlockScrollBars(PCT* block) {
  if (block->lastThumbColumn || block->lastThumbLine) return 0;
  for (const Axis* axis : {&kHorizontal, &kVertical})
    if (block->flags & axis->blockFlag) setBar(block->window, *axis, block);
  return 0;
}

LONG MdwScrollClient(PCT* block, int columns, int lines) {
  const WCT* session = block->session;
  // Positive counts move the contents left and up: 2 lines of height 16 and spacing 2 give dy -36.
  // UpdateWindow then paints the uncovered strip at once.
  const int dx = -columns * session->cellWidth;
  const int dy = -lines * (session->cellHeight + session->lineSpacing);
  ScrollWindow(block->window, dx, dy, nullptr, nullptr);
  UpdateWindow(block->window);
  return 0;
}
