// Images that GDI cannot draw (TIFF, GIF, JFX, JPEG, PCX, PNG) become a
// temporary BMP file at draw time, through the bitmap converter (module
// kind 38) when it loads, else through the outside image program (kind 7);
// the BMP is then drawn as a bitmap. OLE objects go to the outside OLE
// drawing library (kind 6), loaded at the first object of a job.
#include <cstdio>
#include <cstring>

#include "device_commands.h"
#include "winprinter.h"

namespace {

// The exit code Windows reports for a process that is still running.
constexpr DWORD kStillActive = 259;
constexpr int kDefaultDpi = 200;

// Always returns -1, so a caller can set the status, trace and leave in one statement.
int fail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* routine, const char* callee) {
  mpWinStatus(s, code, detail, error);
  MP_TRACE(s, routine, callee, error);
  return -1;
}

// A failure of the temporary file's folder or name, by the platform's class
// of the error.
int temporaryFail(MpStatusContext* s, WORD detail, DWORD error, const char* routine, const char* callee) {
  const int kind = ExMpFilErrorChk(error);
  return fail(s, kind == 1 ? "20" : kind == 2 ? "21" : kind == 3 ? "18" : "42", detail, error, routine, callee);
}

int temporaryBitmap(MpStatusContext* s, const char* routine, char name[MP_NAME_SIZE]) {
  char folder[MP_NAME_SIZE] = {};
  DWORD error = 0;
  if (ExMpFilGetTempPath(folder, &error) != 0) return temporaryFail(s, 0x42D0, error, routine, "ExMpFilGetTempPath");
  if (ExMpFilGetTempFile(folder, "BMP", name, &error) != 0)
    return temporaryFail(s, 0x42D1, error, routine, "ExMpFilGetTempFile");
  return 0;
}

void deleteTemporary(DITBL* d, const char* name) {
  DWORD error = 0;
  // The result is not looked at: a file that cannot be deleted does not change the outcome of the
  // drawing.
  ExMpFilUrlDeleteFile(d->module, name, 0, &error);
}

// The converted BMP loaded, drawn and released as a bitmap.
int mpfmd_wrtjpgbmp(MpStatusContext* s, DITBL* d, DEVTBL* b, const char* bitmap, const RECT* rectangle, int option) {
  int kind = MP_MEDIA_BMP;
  HGLOBAL media = mpfmd021_vdget(s, d, b, bitmap, MP_MEDIA_BMP, &kind, 0);
  if (!media) {
    MP_TRACE(s, "mpfmd_wrtjpgbmp", "mpfmd021_vdget", 0);
    return -1;
  }
  const int drawn = mpfmd025_vdwrt(s, d, b, media, rectangle, option);
  // The loaded bitmap is released whether or not it was drawn; the drawing's result is kept for
  // the return.
  mpfmd007_vddel(s, d, &b->head, media);
  if (drawn < 0) MP_TRACE(s, "mpfmd_wrtjpgbmp", "mpfmd025_vdwrt", 0);
  return drawn;
}

// The value 0xFFFF stands for a resolution that is not set and becomes 200; any other value is
// passed on unchanged.
WORD dpiOf(WORD value) { return value == 0xFFFF ? kDefaultDpi : value; }

int mpfmd_wrtjpgdll(MpStatusContext* s, DITBL* d, DEVTBL* b, const MpMediaDescriptor* m, const char* bitmap,
                    const RECT* rectangle, int option) {
  std::int32_t status = 0;
  // The lock covers the converter call alone and is given back before the result is tested, so no
  // error return can leave it held.
  ExMpModLockThread(0);
  const std::int32_t r = b->media.convert(m->fileName, bitmap, &status, dpiOf(d->winMedia.defaultResolution[0]),
                                          dpiOf(d->winMedia.defaultResolution[1]), 0);
  ExMpModUnlockThread(0);
  if (r != 0) return fail(s, "44", 0x0CA3, DWORD(status), "mpfmd_wrtjpgdll", "Vistrada");
  // A failed drawing ends with the same status as a failed conversion, set after whatever the
  // drawing routine reported. A success is always 0 here, while the program's route hands on the
  // drawing's own value.
  if (mpfmd_wrtjpgbmp(s, d, b, bitmap, rectangle, option) < 0) {
    mpWinStatus(s, "44", 0x0CA3, 0);
    return -1;
  }
  return 0;
}

// Starts the image program and waits for its end; its exit code, or -1
// when it could not be started.
int mpfmd_mdafilecnvExe(MpStatusContext* s, DITBL* d, DEVTBL* b, const MpMediaDescriptor* m, const char* bitmap,
                        const RECT* rectangle, int option) {
  const char* const routine = "mpfmd_mdafilecnvExe";
  const char* program = ExMpModGetName(d->module, 7);
  char command[3 * MP_NAME_SIZE] = {};
  // A missing program name and a command line that does not fit the buffer both end here, before
  // any process is started.
  if (!program || mpImageProgramCommand(command, sizeof command, program, m->fileName, bitmap) < 0)
    return fail(s, "44", 0x0CA0, 0, routine, "ExApi_CreateProcess");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  DWORD error = 0;
  // With no separate application name, Windows takes the program from the start of the command
  // line. It may write into that text, so it has to be a local buffer and not a constant.
  if (!ExApi_CreateProcess(nullptr, command, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, ".\\", &startup,
                           &process, &error))
    return fail(s, "44", 0x0CA0, error, routine, "ExApi_CreateProcess");
  ExApi_WaitForInputIdle(process.hProcess, INFINITE, &error);
  // The starting value matters: if the exit code can never be read, it is still 259 after the loop
  // and counts as a failure below.
  DWORD code = kStillActive;
  for (;;) {
    // Each round waits at most 100 milliseconds and then asks for the exit code. The loop ends
    // when the code is no longer 259 or the query fails.
    ExApi_WaitForSingleObject(process.hProcess, 100, &error);
    if (!ExApi_GetExitCodeProcess(process.hProcess, &code, &error) || code != kStillActive) break;
  }
  ExApi_CloseHandle(process.hThread, &error);
  ExApi_CloseHandle(process.hProcess, &error);
  // Only exit code 0 leads to the drawing, whose result is returned; any other code becomes the
  // status value and the answer -1.
  if (code != 0) return fail(s, "44", 0x0CA3, code, routine, "Vistrada.exe");
  return mpfmd_wrtjpgbmp(s, d, b, bitmap, rectangle, option);
}

template <typename Convert>
int convertAndDraw(MpStatusContext* s, DITBL* d, const char* routine, Convert convert) {
  // The temporary file exists only while the callable runs, so it has to both convert and draw
  // before it returns. The file is deleted on failure as well.
  char bitmap[MP_NAME_SIZE] = {};
  if (temporaryBitmap(s, routine, bitmap) < 0) return -1;
  const int r = convert(bitmap);
  deleteTemporary(d, bitmap);
  return r;
}

// Null means either that no library is loaded or that the lock failed. Each pointer obtained needs
// its own ExMpMemUnlock.
MpOleBlock* lockOle(DEVTBL* b, DWORD* error) {
  return b->media.oleBlock ? static_cast<MpOleBlock*>(ExMpMemLock(b->media.oleBlock, error)) : nullptr;
}

// Call it with the block unlocked. The cleared handle is what makes mpfol001_Control load the
// library again.
void freeOle(DEVTBL* b) {
  ExMpMemFree(b->media.oleBlock);
  b->media.oleBlock = nullptr;
}

void mpfol_ClearRecord(MpOleBlock* o) { std::memset(&o->record, 0, sizeof o->record); }

void mpfol_SetRecord(MpOleBlock* o, DEVTBL* b, LPCSTR file, const RECT* r, BYTE option, LONG value) {
  mpfol_ClearRecord(o);
  // Windows handles carry no more than 32 significant bits, so the drawing context fits the
  // record's DWORD.
  o->record.dc = DWORD(reinterpret_cast<uintptr_t>(b->drawing));
  // The origin is added before the division, so both are in the same unit, and five of these units
  // make one of the record's: left 7200 with origin 0 becomes 1440.
  o->record.left = (r->left + b->head.originX) / 5;
  o->record.top = (r->top + b->head.originY) / 5;
  o->record.right = (r->right + b->head.originX) / 5;
  o->record.bottom = (r->bottom + b->head.originY) / 5;
  o->record.option = option;
  o->record.value = value;
  // The record points at a copy inside the block, so the name lasts as long as the block stays
  // locked. A null file gives an empty name, and a long one is cut to the field.
  std::snprintf(o->name, sizeof o->name, "%s", file ? file : "");
  o->record.fileName = o->name;
}

// The library of kind 6 bound with its three entries; -1 with "GB" when the
// edition has none or it lacks an entry.
int mpfol_Load(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const char* const routine = "mpfol_Load";
  DWORD error = 0;
  b->media.oleBlock = ExMpMemAlloc(sizeof(MpOleBlock), &error);
  MpOleBlock* o = lockOle(b, &error);
  if (!o) {
    if (b->media.oleBlock) freeOle(b);
    return fail(s, "21", 0x02A7, error, routine, "ExMpMemAlloc");
  }
  // Cleared memory lets the test below see a module or entry that was not obtained as null.
  std::memset(o, 0, sizeof *o);
  const char* name = ExMpModGetName(d->module, 6);
  if (name && name[0]) o->module = ExMpModLoad(name, &error);
  if (o->module) {
    o->init =
        reinterpret_cast<PoleInitEntry>(reinterpret_cast<void*>(ExMpModGetAddress(o->module, "POleInit", &error)));
    o->draw =
        reinterpret_cast<PoleDrawEntry>(reinterpret_cast<void*>(ExMpModGetAddress(o->module, "POleDraw", &error)));
    o->exit =
        reinterpret_cast<PoleExitEntry>(reinterpret_cast<void*>(ExMpModGetAddress(o->module, "POleExit", &error)));
  }
  const bool bound = o->module && o->init && o->draw && o->exit;
  // POleInit runs only when all three entries are bound. On any failure the block is freed too, so
  // a block that exists always belongs to a library that is loaded and initialised.
  if (!bound || o->init() != 0) {
    if (o->module) ExMpModUnload(o->module);
    ExMpMemUnlock(b->media.oleBlock);
    freeOle(b);
    return fail(s, "GB", 0x02A0, error, routine, name && name[0] ? name : "ExMpModGetName");
  }
  ExMpMemUnlock(b->media.oleBlock);
  return 0;
}

}  // namespace

int mpImageProgramCommand(char* out, size_t size, const char* program, const char* image, const char* bitmap) {
  const size_t imageLength = std::strlen(image), bitmapLength = std::strlen(bitmap);
  // Each length must fit its five digits, or the fields after it would shift. For images a.gif and
  // b.bmp the arguments read 00005a.gif00005b.bmp.
  if (imageLength > 99999 || bitmapLength > 99999) return -1;
  const int n =
      std::snprintf(out, size, "%s %05d%s%05d%s", program, int(imageLength), image, int(bitmapLength), bitmap);
  // A result that was cut off is a failure too, since a shortened path would name another file.
  return n < 0 || size_t(n) >= size ? -1 : 0;
}

int mpfmd_wrjpg(MpStatusContext* s, DITBL* d, DEVTBL* b, MpMediaDescriptor* m, const RECT* rectangle, int option) {
  MpWinMedia& media = b->media;
  // The choice is made at the first image and kept: 0 is undecided, 1 the converter library, 2 the
  // outside program.
  if (media.converterState == 0) {
    DWORD error = 0;
    const char* name = ExMpModGetName(d->module, 38);
    HMODULE module = name && name[0] ? ExMpModLoad(name, &error) : nullptr;
    if (module) {
      media.convert = reinterpret_cast<MpConvertToBitmapDpi>(
          reinterpret_cast<void*>(ExMpModGetAddress(module, "ConvertToBitmapDPI", &error)));
      // A library that loads but lacks the entry is an error and not a reason to use the program.
      // The state stays 0, so the next image repeats the attempt.
      if (!media.convert) {
        ExMpModUnload(module);
        return fail(s, "44", 0x0CA1, error, "mpfmd_wrjpg", "ExMpModGetAddress(Vistrada) error");
      }
      b->modules.mediaConverter = module;
      media.converterState = 1;
    } else {
      media.converterState = 2;
    }
  }
  if (media.converterState == 1)
    return convertAndDraw(s, d, "mpfmd_wrjpgcnv",
                          [&](const char* bitmap) { return mpfmd_wrtjpgdll(s, d, b, m, bitmap, rectangle, option); });
  return convertAndDraw(s, d, "mpfmd_wrjpgexe",
                        [&](const char* bitmap) { return mpfmd_mdafilecnvExe(s, d, b, m, bitmap, rectangle, option); });
}

int mpfol001_Control(MpStatusContext* s, DITBL* d, DEVTBL* b, LPCSTR file, const RECT* rectangle, BYTE option,
                     LONG value) {
  const char* const routine = "mpfol001_Control";
  if (!b->media.oleBlock && mpfol_Load(s, d, b) < 0) return -1;
  DWORD error = 0;
  MpOleBlock* o = lockOle(b, &error);
  if (!o) return fail(s, "21", 0x02A7, error, routine, "ExMpMemLock");
  mpfol_SetRecord(o, b, file, rectangle, option, value);
  // The OLE calls use lock 1 and the bitmap converter lock 0, so the two do not wait for each
  // other.
  ExMpModLockThread(1);
  const int r = o->draw(&o->record);
  ExMpModUnlockThread(1);
  // Cleared before the block is unlocked, so the record keeps no drawing context or name pointer
  // between objects.
  mpfol_ClearRecord(o);
  ExMpMemUnlock(b->media.oleBlock);
  if (r != 0) return fail(s, "44", 0x02A1, DWORD(r), routine, "POleDraw");
  return 0;
}

int mpfol_Unload(DEVTBL* b) {
  DWORD error = 0;
  MpOleBlock* o = lockOle(b, &error);
  // Answers 2 when there is no block to lock, as in a job without OLE objects, and 0 after
  // unloading.
  if (!o) return 2;
  // POleExit must run while its module is still loaded, and the block stays locked until the
  // module handle has been read from it.
  o->exit();
  ExMpModUnload(o->module);
  ExMpMemUnlock(b->media.oleBlock);
  freeOle(b);
  return 0;
}

int mpfol_ole2wrt(MpStatusContext* s, DITBL* d, DEVTBL* b, LPCSTR file, const RECT* rectangle, int mode) {
  // Set before the page selection is tested, so an object on a skipped page also marks the drawing
  // as done. The skip returns before the library would be loaded.
  b->drawingDone = 1;
  if (d->pageSelectionSkip) return 0;
  // The mode carries two values: the low byte is the option and the rest the value, so 0x0203
  // gives option 3 and value 2.
  const int r = mpfol001_Control(s, d, b, file, rectangle, BYTE(mode), LONG(mode) >> 8);
  if (r < 0) MP_TRACE(s, "mpfol_ole2wrt", "mpfol001_Control", 0);
  return r;
}
