// The current field's attributes and input mode, the keys that the frame
// window claims from an I/O window, and the hand-over of the session's
// active I/O window.
#include <cstring>

#include "event_queue.h"
#include "field_checks.h"
#include "form_cache.h"
#include "frame_dispatch.h"
#include "input_modes.h"
#include "io_internal_requests.h"
#include "read_completion.h"

namespace {

constexpr DWORD kShown = 0x0002;  // the window shows its form (PCT::stateFlags)
constexpr BYTE kFrameKey = 0x08, kFieldsBack = 0x80;
constexpr BYTE kAttachPendingMenu = 9;

// The entry of the session's own form key table for a key function, or
// null: the table the frame's function-key reads answer from.
const BYTE* sessionKeyEntry(const WCT* session, BYTE function) {
  MdFormView view;
  if (MdfFormViewOf(static_cast<const BYTE*>(session->ownFormDefinition),
                    static_cast<const MdFormWork*>(session->ownFormWork), &view) != 0)
    return nullptr;
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return nullptr;
  for (BYTE i = 0; i < keys.data[0]; ++i) {
    const BYTE* e = keys.data + 1 + i * MD_KEY_ENTRY;
    if (e[0] == function) return e;
  }
  return nullptr;
}

// The input attributes of a window element in its form, or null when the
// form carries none.
const BYTE* inputRecordOf(const PCT* io, WORD element) {
  const MEDT* form = io->form;
  MdFormView view;
  if (!form || !form->fitElements || MdfFormViewOf(form->definition, form->work, &view) != 0) return nullptr;
  const MdTerm& inputs = view.terms[MD_TERM_INPUTS];
  const MdTerm& items = view.terms[MD_TERM_ITEMS];
  if (!inputs.length || !items.length) return nullptr;
  const DWORD index = static_cast<DWORD>(form->fitElements[element].fie_bsctbl - items.data) / MD_ITEM_ENTRY;
  // The form's check made the records one per item list entry.
  return inputs.data + index * MD_INPUT_RECORD;
}

// The character-size mode of a field whose display record sizes its
// characters: bit 0 double width, bit 1 double height.
BYTE sizeModeOf(const MdItt2Element& e) {
  const MdFieldAttributes& a = e.attributes;
  if (!(a.flags & MD_FA_MARKS)) return 0;
  const WORD word = (e.outputKind == 1 || e.outputKind == 3) ? a.marks2 : a.marks;
  return static_cast<BYTE>(((word & 0x0020) ? 1 : 0) | ((word & 0x0010) ? 2 : 0));
}

// The fill character in the display code: VUD sessions convert it from
// the record code; false when that fails.
bool displayFill(WCT* session, BYTE fill, char* out) {
  *out = static_cast<char>(fill);
  if (!fill || !session || session->recordCodeKind != 5 || session->codeKind == MD_CODE_KIND_UNICODE) return true;
  MdConversionHandle* handle = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
  if (!handle || handle == MdNoConversion()) return false;
  BYTE converted[4] = {};
  MdConversionRun run{&fill, converted, 1, sizeof converted, 0};
  const bool ok = MdwConvertRun(handle, &run) == 0 && run.outputLength == 1;
  MdwCloseConversion(handle);
  if (ok) *out = static_cast<char>(converted[0]);
  return ok;
}

// Open and reading: the window shows its form and an input request runs
// in it.
bool openAndReading(const PCT* window) { return (window->stateFlags & kShown) && (window->readFlags & MD_READ_ACTIVE); }

BYTE& modeByte(WCT* session, int which) { return session->characterModes[which]; }
bool fullWidthActive(const WCT* session) { return session->characterModes[MD_CM_SELECTOR] & 0x01; }
void makeActive(WCT* session, bool full) {
  BYTE& selector = modeByte(session, MD_CM_SELECTOR);
  selector = static_cast<BYTE>(full ? selector | 0x01 : selector & ~0x01);
}

// A right-to-left field is entered in insert mode.
void forceInsertForRightToLeft(WCT* session, const PCT* io) {
  if (!MdfRightToLeft(io)) return;
  session->insertMode = 1;
  session->forcedInsert = 1;
}

void leaveReplace(PCT* io, BYTE state) {
  io->requestFlags &= ~MD_REQFLAG_REPLACE;
  io->inputModeState = state;
}

const MdWindowInfo* infoOf(const WCT* session) { return session->windowInfo; }

// The keyboard window of the session: its client window, else its frame.
HWND keyboardWindow(const WCT* session) { return session->clientWindow ? session->clientWindow : session->frameWindow; }

bool inputMethodOpen(const WCT* session) {
  HIMC context = ImmGetContext(keyboardWindow(session));
  if (!context) return false;
  const bool open = ImmGetOpenStatus(context);
  ImmReleaseContext(keyboardWindow(session), context);
  return open;
}

void holdClosed(WCT* session) {
  HIMC context = ImmGetContext(keyboardWindow(session));
  if (!context) return;
  ImmSetOpenStatus(context, FALSE);
  ImmReleaseContext(keyboardWindow(session), context);
}

}  // namespace

LONG MdfModeClass1(WCT* session, PCT* io, DWORD* request) {
  forceInsertForRightToLeft(session, io);
  BYTE& half = modeByte(session, MD_CM_HALF_WIDTH);
  const BYTE old = half;
  const MdWindowInfo* info = infoOf(session);
  if (info && (info->modeOptions & MD_MODEOPT_CHOICE) && half != 1 && half != 2)
    half = modeByte(session, MD_CM_KANA_WIDTH);
  if (fullWidthActive(session) || half != old) {
    makeActive(session, false);
    *request = MdfModeBits(session, MD_MODE_REQ_HALF);
  }
  leaveReplace(io, 1);
  // A numeric field takes digits only at the key (with the point and the
  // minus sign it allows), so a letter never waits for the confirm to fail.
  io->inputModeFlags |= MD_IM_NUMERIC;
  return 0;
}

LONG MdfModeClass2(WCT* session, PCT* io, DWORD* request) {
  forceInsertForRightToLeft(session, io);
  const bool switched = fullWidthActive(session);
  makeActive(session, false);
  BYTE& half = modeByte(session, MD_CM_HALF_WIDTH);
  const BYTE old = half;
  const MdWindowInfo* info = infoOf(session);
  const BYTE entry = info ? info->entryOptions : 0;
  const bool vudDoubleBytes = session->recordCodeKind == 5 && session->ebcdicDoubleByteOption;
  if (io->editingFlags & MD_EDITING_KANA) {
    const BYTE mode = (entry & 0x02) ? 1 : (entry & 0x01) ? 2 : modeByte(session, MD_CM_KANA_WIDTH);
    half = mode;
    modeByte(session, MD_CM_KANA_WIDTH) = mode;
    if (mode != old || switched) *request = MdfModeBits(session, MD_MODE_REQ_HALF);
  } else if ((io->editingFlags & MD_EDITING_MODE_8) && !vudDoubleBytes) {
    half = 8;
    if (half != old || switched) *request = MdfModeBits(session, MD_MODE_REQ_HALF);
  } else if (switched) {
    *request = MdfModeBits(session, MD_MODE_REQ_HALF);
  }
  if (entry & 0x01) io->requestFlags |= MD_REQFLAG_ENTRY_OPTION;
  leaveReplace(io, 2);
  return 0;
}

LONG MdfModeClass3(WCT* session, PCT* io, DWORD* request) {
  const MdWindowForm* wf = MdfWindowFormOf(io);
  if (!io->currentElement || !wf || io->currentElement > wf->elements) return -1;
  const WORD element = static_cast<WORD>(io->currentElement - 1);
  const MdIttElement* item = MdfWindowItem(io, element);
  const WORD count = MdfWindowItem2(io, element)->cells;
  const WORD* codes = MdfWindowCharacters(io) + item->it_abaddr;
  const MdCellPair* pairs = MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr;
  auto* cells = static_cast<MdDisplayCell*>(MdwHeapAlloc(sizeof(MdDisplayCell) * (count ? count : 1)));
  if (!cells) return -1;
  MdwMakeCells(codes, pairs, cells, count);
  const WORD space = session->doubleSpace;
  auto blank = [&](WORD i) {
    if (cells[i].code == 0 || cells[i].code == ' ') return true;
    return (cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count &&
           WORD(cells[i].code << 8 | (cells[i + 1].code & 0xFF)) == space;
  };
  long firstText = -1;
  for (WORD i = 0; i < count && firstText < 0; ++i)
    if (!blank(i)) firstText = i;
  MdwHeapFree(cells);
  const bool allBlank = firstText < 0;
  // The non-display bit of the field's first cell, or of its first
  // character.
  const bool hidden = count && (pairs[allBlank ? 0 : firstText].attribute & MD_AT_HIDDEN);
  const MdWindowInfo* info = infoOf(session);
  const bool rule = info && (info->modeOptions & MD_MODEOPT_IME_RULE);
  const BYTE ruleValue = info ? info->imeRuleValue : 0;
  const bool full = fullWidthActive(session);
  DWORD want = 0;
  bool replace = false, closeMethod = false;
  if (io->requestFlags & MD_REQFLAG_REPLACE) {
    if (!full) want = MD_MODE_REQ_FULL;
    replace = allBlank;
  } else if (io->editingFlags & MD_EDITING_KEEP_MODE) {
    if (!full) want = MD_MODE_REQ_FULL;
  } else if (allBlank) {
    replace = true;
    if (rule && (ruleValue == 1 || ruleValue == 2))
      closeMethod = true;
    else if (!hidden && full)
      want = MD_MODE_REQ_HALF;
  } else if (hidden) {
    if (!full) want = MD_MODE_REQ_FULL;
  } else if (rule && ruleValue == 1) {
    closeMethod = true;
  } else if (full) {
    want = MD_MODE_REQ_HALF;
  }
  if (want) {
    makeActive(session, want == MD_MODE_REQ_FULL);
    *request = MdfModeBits(session, want);
  }
  if (closeMethod && MdfControlsInputMethod(session) && !session->closing) session->imeHeldClosed = 1;
  if (replace)
    io->requestFlags |= MD_REQFLAG_REPLACE;
  else
    io->requestFlags &= ~MD_REQFLAG_REPLACE;
  io->inputModeState = replace ? 0 : fullWidthActive(session) ? 4 : 2;
  return 0;
}

LONG MdfModeClass4(WCT* session, PCT* io, DWORD* request) {
  const bool full = fullWidthActive(session);
  bool closeMethod = false;
  if (io->requestFlags & MD_REQFLAG_REPLACE) {
    if (!full) *request = MD_MODE_REQ_FULL;
  } else if (io->editingFlags & MD_EDITING_MODE_8) {
    if (!full) *request = MD_MODE_REQ_FULL;
    closeMethod = true;
    io->requestFlags |= MD_REQFLAG_REPLACE;
  } else {
    if ((io->editingFlags & MD_EDITING_KANA) && full) *request = MD_MODE_REQ_HALF;
    io->requestFlags |= MD_REQFLAG_REPLACE;
  }
  if (*request) {
    makeActive(session, (*request & MD_MODE_REQ_FULL) != 0);
    *request = MdfModeBits(session, *request);
  }
  if (closeMethod && MdfControlsInputMethod(session) && !session->closing) session->imeHeldClosed = 1;
  io->inputModeState = (io->requestFlags & MD_REQFLAG_REPLACE) ? 0 : fullWidthActive(session) ? 4 : 2;
  return 0;
}

LONG MdfLoadFieldAttributes(PCT* io) {
  if (!io->currentElement) return 0;
  const WORD element = static_cast<WORD>(io->currentElement - 1);
  const MdWindowForm* wf = MdfWindowFormOf(io);
  if (!wf || element >= wf->elements) return -1;
  const MdIttElement* item = MdfWindowItem(io, element);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const BYTE kind = item->it_fkind & 0x0F;
  if (kind < 1 || kind > 4) return 0;
  const BYTE* r = inputRecordOf(io, element);
  io->fieldLine = e->row;
  io->fieldColumn = e->column;
  io->cellCount = e->cells;
  io->cursorIndex = 0;
  const bool lines = e->lines > 1 && kind != 4;
  io->fieldLines = static_cast<BYTE>(lines ? e->lines : 0);
  io->cellsPerLine = static_cast<BYTE>(lines ? e->cellsPerLine : 0);
  io->fieldKind = r ? r[0] : 0;
  io->editingFlags = r ? r[1] : 0;
  io->numericSettings = 0;
  io->inputModeFlags = 0;
  io->decimalPlaces = 0;
  io->fillCharacter = 0;
  io->sizeMode = 0;
  // Selection, image and object fields take no more than their kind and
  // editing flags.
  if (kind == 2 || kind == 4) return 0;
  if (r) {
    io->numericSettings = r[2];
    io->inputModeFlags = r[3];
    io->decimalPlaces = r[5];
    if (!displayFill(io->session, r[4], &io->fillCharacter)) return -1;
  }
  io->sizeMode = sizeModeOf(*e);
  return 0;
}
LONG MdfSetFieldInputMode(PCT* io) {
  WCT* session = io->session;
  if (!session) return -1;
  const BYTE inputClass = io->fieldKind & 0x0F;
  // Fields of no input class keep the keyboard as it is.
  if (inputClass < 1 || inputClass > 4) return 0;
  const bool controls = MdfControlsInputMethod(session);
  const bool openBefore = controls && inputMethodOpen(session);
  session->modeApplied = 0;
  session->imeHeldClosed = 0;
  io->inputModeState = 0;
  const MdWindowInfo* info = infoOf(session);
  // The mode memory: a class 1 field saves the modes once, a field of
  // another class takes them back.
  BYTE replaced[3] = {};
  bool restored = false;
  if (info && (info->modeOptions & MD_MODEOPT_MEMORY)) {
    if (inputClass == 1 && !session->modeMemoryKept) {
      std::memcpy(session->modeMemory, session->characterModes, 3);
      session->modeMemory[3] = controls && !openBefore;
      session->modeMemoryKept = 1;
    } else if (inputClass != 1 && session->modeMemoryKept) {
      std::memcpy(replaced, session->characterModes, 3);
      std::memcpy(session->characterModes, session->modeMemory, 3);
      restored = true;
    }
  }
  DWORD request = 0;
  switch (inputClass) {
    case 1:
      MdfModeClass1(session, io, &request);
      break;
    case 2:
      MdfModeClass2(session, io, &request);
      break;
    case 3:
      if (MdfModeClass3(session, io, &request) != 0) return -1;
      break;
    default:
      MdfModeClass4(session, io, &request);
      break;
  }
  if (restored) {
    // A request that keeps the restored modes is not needed; restored modes
    // that differ from those they replaced are sent.
    if (std::memcmp(session->characterModes, session->modeMemory, 3) == 0) request = 0;
    if (!request && std::memcmp(replaced, session->modeMemory, 3) != 0)
      request = MdfModeBits(session, fullWidthActive(session) ? MD_MODE_REQ_FULL : MD_MODE_REQ_HALF);
    const bool replacing = io->requestFlags & MD_REQFLAG_REPLACE;
    if ((inputClass == 4 || (inputClass == 3 && replacing)) && session->modeMemory[3] && controls &&
        inputMethodOpen(session))
      session->imeHeldClosed = 1;
    session->modeMemoryKept = 0;
  }
  // INDICATE N hides the indicator area.
  if (session->insertMode && (!info || MdfSwitchOn(info, MD_SW_INDICATE))) MdwRedrawIndicator(session);
  // No mode asked for: the default entry mode.
  const bool half = !fullWidthActive(session);
  if ((!request && half && modeByte(session, MD_CM_HALF_WIDTH) == 16) || (request & MD_MODE_REQ_NONE)) {
    const BYTE entry = info ? info->entryOptions : 0;
    const BYTE mode = (entry & 0x02) ? 1 : (entry & 0x01) ? 2 : 0;
    if (mode) {
      modeByte(session, half ? MD_CM_HALF_WIDTH : MD_CM_FULL_WIDTH) = mode;
      modeByte(session, MD_CM_KANA_WIDTH) = mode;
    }
    request = MdfModeBits(session, MD_MODE_REQ_HALF);
  }
  const bool openNow = controls && inputMethodOpen(session) && !session->imeHeldClosed;
  if (request) {
    // The width bit: fixed by the width option while the input method is
    // held closed, else the selector's.
    if (controls && !openNow) {
      const BYTE width = info ? info->widthOptions : 0;
      request |= (width & 0x01)   ? MD_MODE_REQ_WIDTH_SET
                 : (width & 0x02) ? MD_MODE_REQ_WIDTH_CLEAR
                                  : MD_MODE_REQ_WIDTH_CLEAR | 0x2000;
    } else {
      request |=
          (modeByte(session, MD_CM_SELECTOR) & MD_CM_WIDTH_BIT) ? MD_MODE_REQ_WIDTH_SET : MD_MODE_REQ_WIDTH_CLEAR;
    }
    if (controls) {
      MdwSetFieldInputMode(session, keyboardWindow(session), request);
      session->modePending = 0;
    } else {
      session->modePending = 1;
    }
  } else if (openNow != openBefore) {
    MdfApplyInputMode(io);
  }
  // A field that holds the input method closed closes it after its mode.
  if (controls && session->imeHeldClosed) holdClosed(session);
  session->modeApplied = 1;
  return request ? 1 : 0;
}

int MdfFrameKey(PCT* io, WORD function) {
  WCT* session = io->session;
  if (!session || !(session->sessionOptions & MD_OPT_FUNCTION_KEYS)) return 0;
  const BYTE* entry = sessionKeyEntry(session, static_cast<BYTE>(function));
  if (!entry || (entry[1] & kFieldsBack) || !(entry[1] & kFrameKey)) return 0;
  if (session->pageKeyOn && (function == session->pageKeyCodes[0] || function == session->pageKeyCodes[1])) {
    PCT* target = session->pageKeyWindow    ? session->pageKeyWindow
                  : session->activeIoWindow ? session->activeIoWindow
                                            : io;
    // The page key ends the window's read: the read's end turns the page.
    if (target == io && (io->readFlags & MD_READ_ACTIVE)) {
      io->readFlags |= MD_READ_PAGE_KEY;
      if (function == session->pageKeyCodes[1]) io->readFlags |= MD_READ_PAGE_SECOND;
    }
  }
  return 1;
}

LONG MdfActivateIoWindow(PCT* io) {
  WCT* session = io->session;
  if (!session) return -1;
  PCT* active = session->activeIoWindow;
  if (active == io) return 0;
  if (active) {
    if (openAndReading(active)) {
      active->stateFlags &= ~MD_PCT_ACTIVATION_PENDING;
    } else if (active->menuRecord || ((io->stateFlags & kShown) && io->menuRecord)) {
      // The form menu of the window that gives up, or the one of this
      // window that comes with it, leaves the session window's menu bar.
      if (MdwDetachMenu(session, 0) != 0) return -1;
    }
  }
  session->activeIoWindow = io;
  if (!openAndReading(io)) return 0;
  io->stateFlags |= MD_PCT_ACTIVATION_PENDING;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) {
    MdwSound(session, 0, 0, 0);
    return -1;
  }
  node->kind = MD_NODE_REQUEST;
  node->body.key.requestClass = MD_CLASS_NOTICE;
  node->body.key.routing = MD_INTERNAL_POSTED;
  node->body.key.op.operation = kAttachPendingMenu;
  if (MdwPostRequest(MD_POST_REQUEST, &io->window, node) != 0) {
    MdfFreeNode(session, node);
    MdwSound(session, 0, 0, 0);
    return -1;
  }
  return 0;
}
