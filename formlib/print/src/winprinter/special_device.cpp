// Special devices on the Windows printer back-end: printers driven through
// the special-device library (module kind 28) instead of the spooler. The
// library hands back a device context on which the back-end draws; it moves
// the paper itself (sheet insert and eject, feed and line print), writes and
// reads IDs, reads barcodes and prints postal codes. Every failing library
// call sets a status, the library's code as the error word and a trace.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "overlays.h"
#include "text.h"
#include "winprinter.h"

namespace {

constexpr int kKindSpecialDevice = 28;
// The static_assert ties this number to the structure, so the allocation and the memset in
// mpfop041_imdop cover exactly one block.
constexpr DWORD kPositionBlockSize = 48;
static_assert(sizeof(ImppPositionBlock) == kPositionBlockSize);

// A library code that a step lists, or 0 for the end of a table.
struct CodeStatus {
  WORD code;
  const char* status;
  WORD detail;
};

// The code's status by the step's table: 256 asks the library for its
// detail; a code the table does not list gives "86"/0x02BC, the status of
// the error mapping for codes it does not know, so that no failure leaves
// the status word "00".
void codeStatus(MpStatusContext* s, DITBL* d, DEVTBL* b, WORD code, const CodeStatus* table, bool mapsDetail = true) {
  // The null status ends the table, not the code 0. Rows are tried before the 256 rule below, so a
  // table that lists 256 itself keeps its own status.
  for (const CodeStatus* row = table; row->status; ++row) {
    if (row->code == code) {
      mpWinStatus(s, row->status, row->detail, code);
      return;
    }
  }
  // With mapsDetail false, 256 falls through to the general "86" status and the library is not
  // asked for its detail.
  if (code == 256 && mapsDetail) {
    mpfwr095_imderr(s, d, b, code);
    return;
  }
  mpWinStatus(s, "86", 0x02BC, code);
}

// Traces the failure and yields -1, so a step can report and return in one statement. The status
// must have been set beforehand, here or in the routine that failed.
int failed(MpStatusContext* s, const char* routine, const char* entry, WORD code) {
  MP_TRACE(s, routine, entry, code);
  return -1;
}

// Both conditions must hold. The answer selects the branch of mpSpecialPositionBlock and decides
// whether mpfwr042_impgset ejects at the end of a page.
bool continuousCase(const DITBL* d) { return d->printer->continuousPaper == 1 && d->special.paperForm == 1; }

// The flag is only ever raised, never lowered, so one flag can gather the result of a whole series
// of calls.
void putWord(ImppPositionBlock* p, WORD ImppPositionBlock::*field, WORD value, bool* changed) {
  if (p->*field != value) {
    p->*field = value;
    *changed = true;
  }
}

// The paper selection of the other case, by the output's paper code; a
// paper the printer does not list is taken as its first choice.
WORD paperSelection(const DITBL* d, DEVTBL* b) {
  // The entries act as yes/no marks for whether the printer lists a paper. Paper code 5 with
  // papers[2] set gives 130 in landscape and 2 in portrait; with papers[2] zero it gives 1 in
  // either orientation.
  const WORD* papers = mpPaperCodes(b);
  const bool landscape = d->orientationCode == 2 || d->orientationCode == 3;
  switch (d->paperCode) {
    case 0:
      return 0;
    case 3:
      return papers[0] ? 10 : 1;
    case 5:
      return papers[2] ? (landscape ? 130 : 2) : 1;
    case 20:
      return papers[4] ? (landscape ? 131 : 3) : 1;
    case 21:
      return papers[5] ? (landscape ? 132 : 4) : 1;
    case 32:
      return papers[8] ? (landscape ? 133 : 5) : 1;
    // Paper codes without a case of their own follow the orientation alone and do not consult the
    // printer's list.
    default:
      return landscape ? 129 : 1;
  }
}

// The duplex value of the page's attributes (DMDUP_*), without the page
// bookkeeping of the DEVMODE path.
WORD duplexWord(const DITBL* d) {
  // Every page state other than these two gives 1, whatever the orientation and binding bits say.
  if (d->duplexPage != 0x201 && d->duplexPage != 0x202) return 1;
  const bool landscape = d->orientationCode == 2;
  const bool binding = (d->bindingBits & 0x30) == 0x30;
  // Horizontal results when exactly one of the two conditions holds. Portrait with both binding
  // bits set gives DMDUP_HORIZONTAL; landscape with both set gives DMDUP_VERTICAL. One binding bit
  // alone counts as not set.
  return (landscape != binding) ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
}

// Codes without a case share the value 36, so an unset or unknown spacing code still gives a
// usable entry for the position block.
WORD linePitch(BYTE code) {
  switch (code) {
    case 8:
      return 24;
    case 9:
      return 48;
    case 16:
      return 0;
    default:
      return 36;
  }
}

// Pairs an export's name with the address of its pointer in MpSpecialDevice, so that one loop can
// fill pointers of different function types.
struct EntryName {
  const char* name;
  FARPROC* slot;
};

}  // namespace

// Updates the block in place and returns true when at least one field differs from what it held
// before. The caller keeps the same block from page to page, and that comparison spares a library
// call for an unchanged page. Fields belonging to the branch not taken keep their earlier values.
bool mpSpecialPositionBlock(const DITBL* d, DEVTBL* b, ImppPositionBlock* p) {
  bool changed = false;
  using P = ImppPositionBlock;
  if (continuousCase(d)) {
    const bool fixed = d->special.feedMode == 1;
    // With feed mode 1 the selection is 0 and no form size is written; otherwise 0x8000 goes with
    // the explicit width and length below.
    putWord(p, &P::paperSelection, fixed ? 0 : 0x8000, &changed);
    if (!fixed) {
      putWord(p, &P::continuousCase, 1, &changed);
      // The form size includes the origin offset: offset and page extent are added first, then
      // converted, then cut to 16 bits.
      putWord(p, &P::formWidth, WORD(mpfop_sizeto01mm(d->originOffsets[0][0] + d->pageWidth)), &changed);
      putWord(p, &P::formLength, WORD(mpfop_sizeto01mm(d->originOffsets[0][1] + d->pageHeight)), &changed);
    }
    putWord(p, &P::continuousMark, 0xFFFF, &changed);
  } else {
    putWord(p, &P::paperSelection, paperSelection(d, b), &changed);
    putWord(p, &P::linePitch, linePitch(d->special.lineSpacing), &changed);
    putWord(p, &P::duplex, duplexWord(d), &changed);
  }
  putWord(p, &P::colour, d->printer->colour == 1 ? 2 : 1, &changed);
  putWord(p, &P::reserved14, 0, &changed);
  putWord(p, &P::reserved16, 0, &changed);
  putWord(p, &P::one, 1, &changed);
  putWord(p, &P::reserved24, 0, &changed);
  putWord(p, &P::reserved26, 0, &changed);
  for (WORD& w : p->fill) {
    // The test must come before the store, otherwise a change in the filler words would go
    // unnoticed.
    if (w != 0xFFFF) changed = true;
    w = 0xFFFF;
  }
  return changed;
}

// Builds the code word from two bytes: the high one is 0x80 except for kind 5, the low one comes
// from the flags. The tests are ordered, so bit 0x01 wins over 0x02, that over 0x04, and that over
// 0x40. Flags 0x84 with kind 1 give 0x8084; flags 0x44 with kind 5 give 0x0044.
WORD mpSpecialPostalCode(BYTE flags, BYTE kind) {
  BYTE letter;
  if (flags & 0x01)
    letter = 0x41;
  else if (flags & 0x02)
    letter = 0x42;
  else if (flags & 0x04)
    letter = (flags & 0x40) ? 0x44 : BYTE(0x04 | (flags & 0x80));
  else if (flags & 0x40)
    letter = 0x40;
  else
    letter = BYTE(flags & 0x80);
  const WORD high = kind == 5 ? 0 : 0x80;
  return WORD(high << 8 | letter);
}

// A flag adds 128 to the type: bit 0x20 for type 1, bit 0x01 for types 4 to 6. Type 4 with flag
// 0x01 gives 132. Types 2 and 3 ignore the flags, and unknown types give 0.
WORD mpSpecialReadKind(BYTE type, BYTE flags) {
  switch (type) {
    case 1:
      return (flags & 0x20) ? 129 : 1;
    case 2:
    case 3:
      return type;
    case 4:
    case 5:
    case 6:
      return WORD(type + ((flags & 0x01) ? 128 : 0));
    default:
      return 0;
  }
}

// ---- open -------------------------------------------------------------------------

int mpfop351_imdld(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  MpSpecialDevice& m = b->special;
  // Each slot must be paired with the export of the same purpose: the cast to FARPROC removes the
  // compiler's check of the function type.
  const EntryName names[] = {
      {"Impp_Open", reinterpret_cast<FARPROC*>(&m.open)},
      {"Impp_Close", reinterpret_cast<FARPROC*>(&m.close)},
      {"Impp_Write_id", reinterpret_cast<FARPROC*>(&m.writeId)},
      {"Impp_Write_bar", reinterpret_cast<FARPROC*>(&m.writeBar)},
      {"Impp_Read_id", reinterpret_cast<FARPROC*>(&m.readId)},
      {"Impp_Read_bar", reinterpret_cast<FARPROC*>(&m.readBar)},
      {"Impp_Mail_code", reinterpret_cast<FARPROC*>(&m.mailCode)},
      {"Impp_Mail_loc", reinterpret_cast<FARPROC*>(&m.mailLocation)},
      {"Impp_Csf_in", reinterpret_cast<FARPROC*>(&m.sheetIn)},
      {"Impp_Csf_out", reinterpret_cast<FARPROC*>(&m.sheetOut)},
      {"Impp_Ocr", reinterpret_cast<FARPROC*>(&m.ocr)},
      {"Impp_Poc", reinterpret_cast<FARPROC*>(&m.positionControl)},
      {"Impp_Start_print", reinterpret_cast<FARPROC*>(&m.startPrint)},
      {"Impp_Print", reinterpret_cast<FARPROC*>(&m.print)},
      {"Impp_GetError", reinterpret_cast<FARPROC*>(&m.getError)},
      {"Impp_Retry", reinterpret_cast<FARPROC*>(&m.retry)},
  };
  static_assert(std::size(names) == 16);
  DWORD error = 0;
  const char* file = ExMpModGetName(d->module, kKindSpecialDevice);
  // A missing name and an empty one are treated alike, before any load is tried.
  if (!file || !file[0]) {
    mpWinStatus(s, "9B", 0x0210, 0);
    return failed(s, "mpfop351_imdld", "ExMpModGetName", 0);
  }
  HMODULE module = ExMpModLoad(file, &error);
  if (!module) {
    mpWinStatus(s, "9B", 0x0210, error);
    return failed(s, "mpfop351_imdld", "ExMpModLoad", WORD(error));
  }
  for (const EntryName& e : names) {
    *e.slot = ExMpModGetAddress(module, e.name, &error);
    // All the entries are required. On the first one missing, the module is unloaded and the whole
    // binding reset, so no pointer into the unloaded module remains.
    if (!*e.slot) {
      ExMpModUnload(module);
      m = MpSpecialDevice{};
      mpWinStatus(s, "9B", 0x0210, error);
      return failed(s, "mpfop351_imdld", e.name, WORD(error));
    }
  }
  // Stored only once every entry is bound, so a non-null handle means the entries can be called.
  // The postal, ID and barcode routines rely on this test.
  b->modules.specialDevice = module;
  return 0;
}

namespace {

// Also clears the entry pointers and the position pointer. A device that is still open must
// therefore be closed first, while m.close exists. Handles already null are skipped, so it suits a
// partly finished open.
void unloadSpecial(DEVTBL* b) {
  if (b->modules.specialWork) {
    ExMpMemUnlock(b->modules.specialWork);
    ExMpMemFree(b->modules.specialWork);
    b->modules.specialWork = nullptr;
  }
  if (b->modules.specialDevice) ExMpModUnload(b->modules.specialDevice);
  b->modules.specialDevice = nullptr;
  b->special = MpSpecialDevice{};
}

// Lists 256 itself, because opening does not ask the library for a detail.
constexpr CodeStatus kOpenCodes[] = {{1, "86", 0x0AB0}, {256, "86", 0x0AB0}, {7, "19", 0x0210},
                                     {9, "19", 0x0211}, {10, "10", 0x021F},  {11, "10", 0x021E},
                                     {0, nullptr, 0}};

}  // namespace

// Order matters here: load the library, open the device, make the position block, then start the
// print. Each failure undoes the steps before it.
int mpfop041_imdop(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // Code system 16 is refused before the library is loaded, so there is nothing to release on this
  // path.
  if (d->recordCodeSystem == 16) {
    mpWinStatus(s, "13", 0x0210, 0);
    return failed(s, "mpfop041_imdop", nullptr, 0);
  }
  if (mpfop351_imdld(s, d, b) < 0) return failed(s, "mpfop041_imdop", "mpfop351_imdld", 0);
  MpSpecialDevice& m = b->special;
  m.openBlock = ImppOpenBlock{20, d->documentName ? d->documentName : "", {0, 0, 0}};
  HDC device = nullptr;
  const WORD code = m.open(nullptr, &device, b->printerName, &m.openBlock, 1);
  if (code != 0) {
    // Searched by hand instead of through codeStatus, since an unlisted code gives "10"/0x021C
    // here and not "86"/0x02BC.
    const CodeStatus* row = kOpenCodes;
    while (row->status && row->code != code) ++row;
    mpWinStatus(s, row->status ? row->status : "10", row->status ? row->detail : 0x021C, code);
    d->specialDeviceError = 1;
    unloadSpecial(b);
    return failed(s, "mpfop041_imdop", "Impp_Open", code);
  }
  b->printerDc = b->drawing = device;
  // The context is kept both in the device table and in the slot of the output's handle; a change
  // to one has to reach the other.
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(device));
  DWORD error = 0;
  b->modules.specialWork = ExMpMemAlloc(kPositionBlockSize, &error);
  m.position = b->modules.specialWork ? static_cast<ImppPositionBlock*>(ExMpMemLock(b->modules.specialWork, &error))
                                      : nullptr;
  if (!m.position) {
    mpWinStatus(s, "21", 0x0210, error);
    // The close comes before unloadSpecial, which resets the pointer used for this call.
    m.close(device);
    unloadSpecial(b);
    return failed(s, "mpfop041_imdop", "ExMpMemAlloc", WORD(error));
  }
  // A zeroed block differs from what mpSpecialPositionBlock writes, if only in the field that is
  // set to 1, so the first comparison reports a change and the block reaches the library.
  std::memset(m.position, 0, kPositionBlockSize);
  if (mpfop304_stprt(s, d, b) < 0) {
    m.close(device);
    unloadSpecial(b);
    return failed(s, "mpfop041_imdop", "mpfop304_stprt", 0);
  }
  // Set only after every step has succeeded; the failure paths above leave the bit as it was.
  d->printer->specialPageControl |= 0x01;
  return 0;
}

// ---- pages --------------------------------------------------------------------------

int mpfwr041_impgctl(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  MpSpecialDevice& m = b->special;
  b->drawing = b->printerDc;
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(b->drawing));
  // Each page measures its feeds from 0 again; mpfwr045_imprint and mpfrd041_bcdrd take their
  // distances from this value.
  m.lastPosition = 0;
  // The flag means that a position block was accepted but its print not yet started. It is cleared
  // only after Impp_Start_print succeeds.
  if (b->state & MP_DEVTBL_SPECIAL_PENDING) {
    static constexpr CodeStatus kCodes[] = {{1, "86", 0x02BE}, {2, "09", 0x02B3}, {8, "86", 0x0BBC}, {0, nullptr, 0}};
    const WORD code = m.startPrint(b->drawing);
    if (code != 0) {
      codeStatus(s, d, b, code, kCodes);
      d->specialDeviceError = 1;
      return failed(s, "mpfwr041_impgctl", "Impp_Start_print", code);
    }
    b->state &= ~MP_DEVTBL_SPECIAL_PENDING;
  }
  // The comparison has already written the new values into m.position, so the block passed on is
  // up to date. An unchanged page skips the call and raises no pending flag.
  if (mpSpecialPositionBlock(d, b, m.position)) {
    const WORD code = m.positionControl(b->drawing, m.position);
    if (code != 0) {
      if (code == 2) {
        // The library's own detail goes into the second code field; without
        // one the step still fails.
        const WORD detail = m.getError(b->drawing);
        mpWinStatus(s, detail ? "09" : "86", detail ? 0x02B5 : 0x02BC, code);
        if (detail) s->detail2 = detail;
      } else {
        static constexpr CodeStatus kCodes[] = {{1, "86", 0x0AB1}, {8, "86", 0x02BD}, {0, nullptr, 0}};
        // The false keeps code 256 from asking for a detail; it ends as "86"/0x02BC.
        codeStatus(s, d, b, code, kCodes, false);
      }
      // From here on mpfwr054_imejc does nothing and reports success, so no eject is sent to a
      // failed device.
      d->specialDeviceError = 1;
      return failed(s, "mpfwr041_impgctl", "Impp_Poc", code);
    }
    // The matching Impp_Start_print follows at the next call of this routine, not in this one.
    b->state |= MP_DEVTBL_SPECIAL_PENDING;
    mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(b->drawing));
  }
  // Here the sheet is inserted and its overlay prepared as part of the page start; in the other
  // cases the routine ends with the position control.
  if (d->printer->continuousPaper && d->special.paperForm != 2) {
    if (mpfwr053_imins(s, d, b) < 0) return failed(s, "mpfwr041_impgctl", "mpfwr053_imins", 0);
    if (mpfwr050_iminscom(s, d, b) < 0) return failed(s, "mpfwr041_impgctl", "mpfwr050_iminscom", 0);
  }
  return 0;
}

int mpfwr050_iminscom(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // Origin and mapping mode are set before the overlay and background steps, which work with the
  // same device table.
  mpfwr_origin(d, b);
  mpfwr_mapmode(d, b, b->drawing);
  if (mpfvd094_ovlent(s, d, b, 2) < 0) return failed(s, "mpfwr050_iminscom", "mpfvd094_ovlent", 0);
  // The background image, the overlay page start and the overlay, each
  // failure deferred when the output goes on after overlay errors.
  if (mpfwr037_bkptn(s, d, b) < 0) return failed(s, "mpfwr050_iminscom", "mpfwr037_bkptn", 0);
  return 0;
}

int mpfwr053_imins(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  static constexpr CodeStatus kCodes[] = {{1, "86", 0x0CB4}, {2, "09", 0x02B3}, {8, "86", 0x0BBD}, {0, nullptr, 0}};
  // The two parts combine: the device flag with paper source 3 gives 0x8004.
  WORD mode = d->special.deviceFlag ? 0x8000 : 0;
  if (d->paperSource == 3) mode += 4;
  const WORD code = b->special.sheetIn(b->drawing, mode);
  if (code != 0) {
    codeStatus(s, d, b, code, kCodes);
    return failed(s, "mpfwr053_imins", "Impp_Csf_in", code);
  }
  // Marks a sheet as being in the device. mpfwr054_imejc and mpfrd040_idrd do nothing without it.
  b->state |= MP_DEVTBL_SHEET_INSERTED;
  return 0;
}

int mpfwr054_imejc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // Without a sheet, or after a device error, this counts as success, so callers need not check
  // beforehand.
  if (!(b->state & MP_DEVTBL_SHEET_INSERTED) || d->specialDeviceError) return 0;
  static constexpr CodeStatus kCodes[] = {{1, "86", 0x0CB6}, {2, "09", 0x02B4}, {8, "86", 0x0CB0}, {0, nullptr, 0}};
  const WORD code = b->special.sheetOut(b->drawing, d->outputStacker == 3 ? 1 : 0);
  if (code != 0) {
    codeStatus(s, d, b, code, kCodes);
    return failed(s, "mpfwr054_imejc", "Impp_Csf_out", code);
  }
  // Cleared only after the library has accepted the eject; after a failure the sheet still counts
  // as inserted.
  b->state &= ~MP_DEVTBL_SHEET_INSERTED;
  return 0;
}

int mpfwr042_impgset(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // Only the continuous case ejects here; for other paper the sheet stays in.
  if (continuousCase(d) && mpfwr054_imejc(s, d, b) < 0) return failed(s, "mpfwr042_impgset", "mpfwr054_imejc", 0);
  // Clears bits 0, 4, 5 and 6 and keeps the rest: 0xFF becomes 0x8E.
  d->overlayState[1] &= BYTE(~0x71);
  if (b->fonts) mpfcm_FontReset(b, &b->fonts->table);
  mpfwr_pumpmsg(b);
  return 0;
}

int mpfwr043_imcsins(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (mpfwr053_imins(s, d, b) < 0) return failed(s, "mpfwr043_imcsins", "mpfwr053_imins", 0);
  // When a new sheet is asked for, the one just inserted is ejected and another inserted. The
  // request is cleared between the two, so it is served once even if the second insertion fails.
  if (b->state & MP_DEVTBL_NEW_SHEET) {
    if (mpfwr054_imejc(s, d, b) < 0) return failed(s, "mpfwr043_imcsins", "mpfwr054_imejc", 0);
    b->state &= ~MP_DEVTBL_NEW_SHEET;
    if (mpfwr053_imins(s, d, b) < 0) return failed(s, "mpfwr043_imcsins", "mpfwr053_imins", 0);
  }
  if (mpfwr050_iminscom(s, d, b) < 0) return failed(s, "mpfwr043_imcsins", "mpfwr050_iminscom", 0);
  return 0;
}

int mpfwr044_imcsejc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!(b->state & MP_DEVTBL_SHEET_INSERTED)) return 0;
  return mpfwr054_imejc(s, d, b) < 0 ? failed(s, "mpfwr044_imcsejc", "mpfwr054_imejc", 0) : 0;
}

int mpfwr045_imprint(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  MpSpecialDevice& m = b->special;
  LONG target = b->head.currentY;
  // Without exact feed the target lies 960 units above the current position, but never above the
  // top of the page.
  if (d->special.exactFeed != 1) target = std::max<LONG>(target - 960, 0);
  // One unit is taken off before the division by 5, which rounds toward zero. With currentY 8160,
  // no exact feed and a last position of 0, the target is 7200 and the feed 7199 / 5 = 1439.
  const LONG feed = (target - m.lastPosition - 1) / 5;
  // A distance of 5 units or less, or one that leads backwards, gives no positive feed and skips
  // the call.
  if (target != m.lastPosition && feed > 0) {
    static constexpr CodeStatus kCodes[] = {{1, "86", 0x0BB7}, {2, "09", 0x02B2}, {8, "86", 0x0BB9}, {0, nullptr, 0}};
    const WORD code = m.print(b->drawing, feed);
    if (code != 0) {
      codeStatus(s, d, b, code, kCodes);
      return failed(s, "mpfwr045_imprint", "Impp_Print", code);
    }
  }
  static constexpr CodeStatus kLineCodes[] = {
      {1, "86", 0x0BB8}, {2, "09", 0x02B2}, {8, "86", 0x0BBA}, {0, nullptr, 0}};
  // The call with feed 0 is made for every line, whether or not a feed came before it. Its
  // failures carry details of their own, which tell the two calls apart.
  const WORD code = m.print(b->drawing, 0);
  if (code != 0) {
    codeStatus(s, d, b, code, kLineCodes);
    return failed(s, "mpfwr045_imprint", "Impp_Print", code);
  }
  // Recorded only when both calls have succeeded. The target is stored even if the feed was too
  // small to be sent, so the next distance starts from it.
  m.lastPosition = target;
  if (b->fonts) mpfcm_FontReset(b, &b->fonts->table);
  return 0;
}

// ---- postal codes, IDs and reads ----------------------------------------------------------

int mpfwr046_post(MpStatusContext* s, DITBL*, DEVTBL* b, const BYTE* record) {
  MpSpecialDevice& m = b->special;
  // Without the library the record is skipped and counts as done.
  if (!b->modules.specialDevice) return 0;
  // The coordinates are signed 16-bit values, low byte first: bytes 0xFE 0xFF give -2.
  const SHORT x = SHORT(record[2] | record[3] << 8), y = SHORT(record[4] | record[5] << 8);
  // The location is set before the code is sent; if it is refused, no code is printed.
  WORD code = m.mailLocation(b->drawing, x / 5, y / 5);
  if (code != 0) {
    mpWinStatus(s, code == 2 ? "09" : "86", code == 2 ? 0x02B6 : code == 8 ? 0x0CB1 : 0x0AB3, code);
    return failed(s, "mpfwr046_post", "Impp_Mail_loc", code);
  }
  // Seven characters are copied into eight zeroed bytes, so the text stays terminated. The record
  // must hold at least 13 bytes.
  char text[8] = {};
  std::memcpy(text, record + 6, 7);
  code = m.mailCode(b->drawing, mpSpecialPostalCode(record[0], record[1]), text);
  if (code != 0) {
    mpWinStatus(s, code == 2 ? "09" : "86", code == 2 ? 0x02B6 : code == 8 ? 0x0CB2 : 0x0AB2, code);
    return failed(s, "mpfwr046_post", "Impp_Mail_code", code);
  }
  return 0;
}

int mpfwr048_wrid(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* header, const BYTE* data, WORD length) {
  if (!b->modules.specialDevice) return 0;
  static constexpr CodeStatus kCodes[] = {{2, "09", 0x02B7}, {8, "86", 0x0CB3}, {0, nullptr, 0}};
  // The data reach the library as a NUL-terminated text.
  BYTE text[256] = {};
  // Data beyond 255 bytes are cut off, which leaves the last zero byte in place as the terminator.
  std::memcpy(text, data, std::min<size_t>(length, sizeof text - 1));
  const WORD code = b->special.writeId(b->drawing, WORD(header[0] | header[1] << 8), text);
  if (code != 0) {
    codeStatus(s, d, b, code, kCodes);
    return failed(s, "mpfwr048_wrid", "Impp_Write_id", code);
  }
  return 0;
}

int mpfrd040_idrd(MpStatusContext* s, DITBL* d, DEVTBL* b, MpIdReadBlock* read) {
  // Cleared first, so that an early return or a failure does not leave the length of an earlier
  // read.
  read->length = 0;
  if (!b->modules.specialDevice || !(b->state & MP_DEVTBL_SHEET_INSERTED)) return 0;
  BYTE buffer[IMPP_ID_BUFFER] = {};
  const WORD code = b->special.readId(b->drawing, read->request[2] ? 1 : 0, buffer);
  if (code != 0) {
    static constexpr CodeStatus kCodes[] = {{2, "09", 0x0270}, {8, "09", 0x02B2}, {0, nullptr, 0}};
    // Only 2 and 8 go through the table; other codes need the detail 0x0270, which codeStatus
    // would replace with its general one.
    if (code == 256)
      mpfwr095_imderr(s, d, b, code);
    else if (code == 2 || code == 8)
      codeStatus(s, d, b, code, kCodes);
    else
      mpWinStatus(s, "86", 0x0270, code);
    d->special.readError = 1;
    return failed(s, "mpfrd040_idrd", "Impp_Read_id", code);
  }
  // The first byte counts itself: 10 means nine data bytes starting at buffer + 1, while 0 and 1
  // mean none. The limit keeps the copy inside the buffer.
  const WORD n = buffer[0] > 1 ? std::min<WORD>(buffer[0] - 1, IMPP_ID_BUFFER - 1) : 0;
  std::memcpy(read->data, buffer + 1, n);
  read->length = n;
  return 0;
}

int mpfrd041_bcdrd(MpStatusContext* s, DITBL* d, DEVTBL* b, MpBarcodeReadBlock* read) {
  MpSpecialDevice& m = b->special;
  read->length = 0;
  if (!b->modules.specialDevice) return 0;
  // The same arithmetic as in mpfwr045_imprint: from position 500 to an offset of 1001 the feed is
  // 500 / 5 = 100.
  const LONG feed = (read->offsetY - m.lastPosition - 1) / 5;
  WORD code = m.print(b->drawing, feed);
  if (code != 0) {
    static constexpr CodeStatus kCodes[] = {{1, "86", 0x02BB}, {2, "09", 0x02B2}, {8, "86", 0x0BBB}, {0, nullptr, 0}};
    codeStatus(s, d, b, code, kCodes);
    d->specialDeviceError = 1;
    return failed(s, "mpfrd041_bcdrd", "Impp_Print", code);
  }
  // Updated before the read, because the paper has moved even if the barcode then cannot be read.
  m.lastPosition = read->offsetY;
  BYTE buffer[IMPP_BAR_BUFFER] = {};
  code = m.readBar(b->drawing, 2, mpSpecialReadKind(read->kind, read->flags), DWORD(read->fieldX) / 5, read->x / 5, 0,
                   buffer);
  if (code != 0) {
    static constexpr CodeStatus kCodes[] = {{2, "09", 0x0271}, {8, "09", 0x02B2}, {0, nullptr, 0}};
    if (code == 256)
      mpfwr095_imderr(s, d, b, code);
    else if (code == 2 || code == 8)
      codeStatus(s, d, b, code, kCodes);
    else
      mpWinStatus(s, "86", 0x0271, code);
    return failed(s, "mpfrd041_bcdrd", "Impp_Read_bar", code);
  }
  // Two is taken off and the data start at buffer + 2, so a first byte of 12 gives ten data bytes;
  // values up to 2 give none.
  const WORD n = buffer[0] > 2 ? std::min<WORD>(buffer[0] - 2, IMPP_BAR_BUFFER - 2) : 0;
  std::memcpy(read->data, buffer + 2, n);
  read->length = n;
  return 0;
}

// ---- the library's errors -------------------------------------------------------------------

void mpfwr095_imderr(MpStatusContext* s, DITBL*, DEVTBL* b, WORD failure) {
  static constexpr CodeStatus kMapping[] = {
      {768, "88", 0x02B1},  {775, "88", 0x02B3},  {776, "88", 0x02B3},  {1032, "88", 0x02B3}, {1033, "88", 0x02B3},
      {777, "87", 0x02B0},  {784, "87", 0x02B0},  {849, "88", 0x02B0},  {1025, "88", 0x02B2}, {1028, "88", 0x02B2},
      {1030, "88", 0x02B2}, {1536, "93", 0x02B0}, {1537, "94", 0x0270}, {1538, "94", 0x0271}, {4352, "21", 0x02B5},
      {4353, "21", 0x02B5}, {5376, "21", 0x02B5}, {5377, "21", 0x02B5}, {0, nullptr, 0}};
  // The entry pointer is null while the library is not bound, for instance after unloadSpecial;
  // that counts as no detail.
  const WORD code = b->special.getError ? b->special.getError(b->drawing) : 0;
  // No detail leaves the status as it stands; a failure never leaves "00".
  if (code == 0) {
    if (mpIsOk(s->status)) mpWinStatus(s, "86", 0x02BC, failure);
    return;
  }
  for (const CodeStatus* row = kMapping; row->status; ++row) {
    if (row->code == code) {
      // The error word becomes the library's detail, not the code that led here: detail 777 gives
      // "87"/0x02B0 with 777.
      mpWinStatus(s, row->status, row->detail, code);
      return;
    }
  }
  mpWinStatus(s, "86", 0x02BC, code);
}
