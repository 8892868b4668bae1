// The abort dialog and the cancel check: a modeless "printing" box with the
// document's name and a cancel button. A press on the button only records
// the request; the cancel check at the start of the next operation ends the
// page, aborts the spooler document and makes the operation fail with "92".
#include "winprinter.h"

namespace {

// The dialog template "w7qnmpdlg": pop-up with caption, system menu and
// modal frame, 101 x 61 dialog units at 72, 68, and its three controls
// (each item starts on a 4-byte boundary).
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kStaticStyle = WS_CHILD | WS_VISIBLE | SS_CENTER;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr WORD lo(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD hi(DWORD v) { return WORD(v >> 16); }
constexpr WORD kStaticAtom = 0x0082, kButtonAtom = 0x0080;

alignas(4) constexpr WORD kTemplate[] = {
    lo(kDialogStyle), hi(kDialogStyle), 0, 0, 3, 72, 68, 101, 61, 0, 0, u'帳', u'票', u'印', u'刷',
    0,  // no menu, the dialog class, the caption
    // 601: the "printing" text.
    lo(kStaticStyle), hi(kStaticStyle), 0, 0, 25, 10, 44, 8, MP_ABORT_PRINTING, 0xFFFF, kStaticAtom, 0, 0, 0,
    // 602: the document name.
    lo(kStaticStyle), hi(kStaticStyle), 0, 0, 8, 22, 84, 14, MP_ABORT_DOCUMENT, 0xFFFF, kStaticAtom, 0, 0, 0,
    // 603: the cancel button.
    lo(kButtonStyle), hi(kButtonStyle), 0, 0, 25, 42, 47, 14, MP_ABORT_CANCEL, 0xFFFF, kButtonAtom, 0, 0};

// The output whose slot holds the value, with its DITBL and device block.
struct Found {
  DITBL* device = nullptr;
  DEVTBL* block = nullptr;
};

Found outputOf(MpOutput* o) {
  if (!o || !o->device || !o->deviceBlock) return {};
  return {o->device, reinterpret_cast<DEVTBL*>(o->deviceBlock)};
}

Found outputBySlot(int slot, UINT_PTR value) {
  UINT_PTR output = 0;
  if (!value || mpccm_SrchSlot(slot, value, kSlotOutput, &output) < 0) return {};
  return outputOf(reinterpret_cast<MpOutput*>(output));
}

bool dialogEnabled(const DITBL* d) { return d->abortDialogFlags & 0x01; }

}  // namespace

const ZunDataResource kMpAbortDialogResource = {RT_DIALOG, "w7qnmpdlg", 0, kTemplate, sizeof kTemplate};

void mpfcm_centerdlg(HWND window) {
  DWORD error = 0;
  RECT desktop{}, dialog{};
  ExApi_GetWindowRect(ExApi_GetDesktopWindow(&error), &desktop, &error);
  ExApi_GetWindowRect(window, &dialog, &error);
  const int x = (desktop.right - (dialog.right - dialog.left) - desktop.left) / 2;
  const int y = (desktop.bottom - (dialog.bottom - dialog.top) - desktop.top) / 2;
  ExApi_SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE, &error);
}

int mpfwr093_abtdlg(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!dialogEnabled(d)) return 1;
  b->state |= MP_DEVTBL_ABORT_SHOWN;
  DWORD error = 0;
  b->abortDialog = ExApi_CreateDialogParam(d->moduleInstance, "w7qnmpdlg", b->owner, mpfcm302_abdlg,
                                           reinterpret_cast<LPARAM>(b->output), &error);
  if (!b->abortDialog) {
    mpWinStatus(s, "86", 0x02B3, error);
    MP_TRACE(s, "mpfwr093_abtdlg", "ExApi_CreateDialogParam", error);
    return 0;
  }
  mpccm_SetSlot(int(d->handleIndex), kSlotAbortDialog, reinterpret_cast<UINT_PTR>(b->abortDialog));
  const char* title = d->dialogTitle && d->dialogTitle[0] ? d->dialogTitle : ExMpEnvGetWindowTitle(d->module);
  ExApi_SetWindowText(b->abortDialog, title ? title : "", &error);
  if (!d->cancelButton) ExApi_ShowWindow(ExApi_GetDlgItem(b->abortDialog, MP_ABORT_CANCEL, &error), SW_HIDE, &error);
  ExApi_ShowWindow(b->abortDialog, SW_SHOWNORMAL, &error);
  return 1;
}

void mpfwr_destroydlg(DITBL* d, DEVTBL* b) {
  if (!b->abortDialog) return;
  DWORD error = 0;
  ExApi_DestroyWindow(b->abortDialog, &error);
  mpccm_SetSlot(int(d->handleIndex), kSlotAbortDialog, 0);
  b->abortDialog = nullptr;
  b->state &= ~MP_DEVTBL_ABORT_SHOWN;
}

ZUN_EXPORT INT_PTR mpfcm302_abdlg(HWND window, UINT message, WPARAM, LPARAM lParam) {
  DWORD error = 0;
  if (message == WM_INITDIALOG) {
    const Found f = outputOf(reinterpret_cast<MpOutput*>(lParam));
    mpfcm_centerdlg(window);
    if (f.device) {
      const char* name = f.device->documentName ? f.device->documentName : "";
      ExApi_SetDlgItemText(window, MP_ABORT_DOCUMENT, name, &error);
      const char* printing = ExMpEnvGetPrinting(f.device->module);
      const char* cancel = ExMpEnvGetCancelButton(f.device->module);
      ExApi_SetDlgItemText(window, MP_ABORT_PRINTING, printing ? printing : "", &error);
      ExApi_SetDlgItemText(window, MP_ABORT_CANCEL, cancel ? cancel : "", &error);
    }
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const Found f = outputBySlot(kSlotAbortDialog, reinterpret_cast<UINT_PTR>(window));
  if (f.block && !f.block->cancelDisabled && (f.block->state & MP_DEVTBL_ABORT_SHOWN)) {
    f.block->cancelRequest = 1;
    f.device->dialogCancelled = 1;
    f.block->state &= ~MP_DEVTBL_PAGE_STARTED;
  }
  return 1;
}

namespace {

// One message of the thread's queue: the abort dialog's own, or translated
// and dispatched.
void serveMessage(DEVTBL* b, MSG* message) {
  DWORD error = 0;
  if (b && b->abortDialog && ExApi_IsDialogMessage(b->abortDialog, message, &error)) return;
  ExApi_TranslateMessage(message, &error);
  ExApi_DispatchMessage(message, &error);
}

}  // namespace

ZUN_EXPORT BOOL mpfcm301_abprc(HDC dc, int) {
  const Found f = outputBySlot(kSlotPrinterDc, reinterpret_cast<UINT_PTR>(dc));
  if (!f.block) return TRUE;
  DWORD error = 0;
  MSG message{};
  while (f.block->cancelRequest == 0 && ExApi_PeekMessage(&message, nullptr, 0, 0, PM_REMOVE, &error))
    serveMessage(f.block, &message);
  return f.block->cancelRequest == 0;
}

void mpfwr_pumpmsg(DEVTBL* b) {
  DWORD error = 0;
  MSG message{};
  while (ExApi_PeekMessage(&message, nullptr, 0, 0, PM_REMOVE, &error)) serveMessage(b, &message);
}

void mpfwr_cancelled(DITBL* d, DEVTBL* b) {
  b->cancelRequest = 0;
  d->dialogCancelled = 0;
  b->state &= ~MP_DEVTBL_ABORT_SHOWN;
  b->state |= MP_DEVTBL_ABORTED;
}

int mpfwr360_brkchk(DITBL* d, DEVTBL* b) {
  if (!dialogEnabled(d)) return 0;
  if (b->cancelRequest == 1) {
    if ((d->outputMode >> 8) == 1) mpfpg391_endpage(b->drawing, d, b);
    DWORD error = 0;
    if (b->state & MP_DEVTBL_DOC_STARTED) ExApi_AbortDoc(b->printerDc, &error);
    mpfwr_cancelled(d, b);
    return 1;
  }
  return (b->state & MP_DEVTBL_ABORTED) ? 1 : 0;
}

int mpfwr_cancelcheck(MpStatusContext* s, DITBL* d, DEVTBL* b, WORD detail) {
  if (mpfwr360_brkchk(d, b) == 0) return 0;
  mpWinStatus(s, "92", detail, 0);
  return -1;
}
