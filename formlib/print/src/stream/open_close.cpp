// The stream back-end's file-output set-up, device block, open (library
// binding, capability inquiry, stream start with the print command text),
// the sheet controls that need no action, and the close.
#include <cstring>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"
#include "stream/stream_backend.h"
#include "winprinter/text.h"

namespace {

// Module kind handed to ExMpModGetName; mpqkv_loadlib loads the module of the name it answers.
constexpr int kKindStreamLibrary = 29;
// The record code system for which mpqkv_start sends code set "4002"; every other value sends
// "2000".
constexpr BYTE kCodeUcs2 = 16;

// The error number goes both into the status and, as a DWORD, into the trace. Callers pass 0 and a
// null callee when the refusal comes from their own check and no library call failed.
void fail(MpStatusContext* s, const char* code, WORD detail, LONG error, const char* routine, const char* callee) {
  mpStatus(s, streamStatus(code, detail), error);
  MP_TRACE(s, routine, callee, DWORD(error));
}

// One item of a tag and length list, its value padded to a multiple of 4.
void appendItem(std::vector<BYTE>* list, WORD tag, const void* value, size_t length) {
  // A 5-byte value gives 8: the head states length 8, and three zero bytes follow the value. The
  // head therefore never tells the unpadded length, and the next item starts on a multiple of 4.
  const size_t padded = (length + 3) & ~size_t(3);
  const WORD head[2] = {tag, WORD(padded)};
  const BYTE* h = reinterpret_cast<const BYTE*>(head);
  list->insert(list->end(), h, h + sizeof head);
  const BYTE* v = static_cast<const BYTE*>(value);
  if (length) list->insert(list->end(), v, v + length);
  list->resize(list->size() + padded - length, 0);
}

// A null text becomes an item with length 0 and no value; the terminator is never counted in the
// length.
void appendText(std::vector<BYTE>* list, WORD tag, const char* text) {
  appendItem(list, tag, text, text ? std::strlen(text) : 0);
}

// Releases the conversions of the Windows back-end's set-up.
void closeConversions(StreamDevice* stream) { mpfcl_CloseCode(&stream->win); }

}  // namespace

// Must run before mpfop_stmopn, which picks the back-end by the modelKind set here. A kind outside
// 1 to 3 returns -1 and leaves the DITBL as it was.
int mpfop_stmtype(MpStatusContext*, DITBL* d, const DolpEnvRecord* environment) {
  const WORD kind = environment->fileOutputKind;
  if (kind < 1 || kind > 3) return -1;
  d->fileOutputKind = BYTE(kind);
  if (kind == 1) mpqkv_setprinf(d);
  if (kind == 2) mppdf_SetPrinf(environment, d);
  if (kind == 3) d->printer->modelKind = MP_PRINTER_XML;
  return 0;
}

// Sets the capabilities every stream starts from; mpqkv_inquire later only adds bits to them. The
// 0x0010 in functionFlags is the bit mpqkv_vdstr demands, so opening fails without it. Bit 7 of
// duplexForms and bit 4 of capByte8 start clear, which keeps page items 513 and 534 out until the
// library reports the matching capability.
void mpqkv_setprinf(DITBL* d) {
  PRINF* p = d->printer;
  p->outputClass = 1;
  p->printerClass = 5;
  p->functionFlags = 0x0017;
  p->capByte1 = 0;
  p->capByte3 = 1;
  p->colour = 1;
  p->capByte4 = 127;
  p->capByte5 = 14;
  p->capWord6 = 0x73c1c;
  p->commandSupport = 0x0390;
  p->capByte7 = 15;
  p->capByte8 = 0;
  p->duplexForms = 35;
  p->capByte9 = 0;
  p->capWord10 = 1;
  p->capByte11 = 1;
  p->capByte12 = 0;
  p->modelKind = MP_PRINTER_STREAM;
  p->commandMasks[0] = 3871;
  p->commandMasks[1] = 26399;
  p->overlayCapability = 105;
  p->continuousPaper = 1;
  p->specialPageControl = 0;
  p->resolutionX = 1440;
  p->resolutionY = 1440;
}

// A special device is refused first, whatever the back-end, when the printer has no special page
// control; mpqkv_setprinf sets that field to 0, so a stream set up there always refuses it. A PDF
// output needs both its output file and its setting file named before mppdf_open is tried.
MpDeviceHead* mpfop_stmopn(MpStatusContext* s, DITBL* d) {
  if (d->stream.specialDevice == 1 && d->printer->specialPageControl == 0) {
    fail(s, "10", 0x0d10, 0, "mpfop_stmopn", nullptr);
    return nullptr;
  }
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM: {
      MpDeviceHead* b = mpqkv_open(s, d);
      if (!b) MP_TRACE(s, "mpfop_stmopn", "mpqkv_open", 0);
      return b;
    }
    case MP_PRINTER_PDF:
      if (streamEmpty(d->pdf.outputFile)) {
        fail(s, "10", 0x3e10, 0, "mpfop_stmopn", nullptr);
        return nullptr;
      }
      if (streamEmpty(d->pdf.settingFile)) {
        fail(s, "10", 0x3e11, 0, "mpfop_stmopn", nullptr);
        return nullptr;
      }
      return mppdf_open(s, d);
    default:
      fail(s, "10", 0x3d10, 0, "mpfop_stmopn", nullptr);
      return nullptr;
  }
}

// mpqkv_start has already unloaded the library when it fails, so only the device block is left to
// release here.
MpDeviceHead* mpqkv_open(MpStatusContext* s, DITBL* d) {
  StreamDevice* stream = mpstm_spget(s, d);
  if (!stream) return nullptr;
  if (mpqkv_start(s, d, stream) != 0) {
    mpstm_spdel(stream);
    return nullptr;
  }
  return &stream->win.head;
}

// Builds the device block in a fixed order: memory, media area, library, capabilities, code
// conversions. Each failure undoes just the steps before it and returns null. On success the
// caller owns the block and must unload the library before it calls mpstm_spdel.
StreamDevice* mpstm_spget(MpStatusContext* s, DITBL* d) {
  // Each sub-area starts aligned for its pointers.
  auto aligned = [](size_t size) { return DWORD((size + 15) & ~size_t(15)); };
  // One allocation holds all three areas, and the entry order fixes which address is which below.
  // Sizes are rounded up to 16, so 100 bytes would take 112. The last entry ends the list.
  ExMpSubArea list[] = {{nullptr, aligned(sizeof(StreamDevice))},
                        {nullptr, aligned(sizeof(OVLCTL))},
                        {nullptr, aligned(sizeof(FONTTBL))},
                        {nullptr, EXMP_SUBAREA_END}};
  DWORD error = 0;
  HGLOBAL handle = ExMpMemSpget(list, &error);
  if (!handle) {
    fail(s, "21", 0x0210, LONG(error), "mpstm_spget", "ExMpMemSpget");
    return nullptr;
  }
  auto* stream = static_cast<StreamDevice*>(list[0].address);
  std::memset(stream, 0, sizeof *stream);
  stream->win.block = handle;
  stream->win.output = d->output;
  stream->win.overlayControl = static_cast<OVLCTL*>(list[1].address);
  stream->win.fonts = static_cast<FONTTBL*>(list[2].address);
  std::memset(stream->win.overlayControl, 0, sizeof(OVLCTL));
  std::memset(stream->win.fonts, 0, sizeof(FONTTBL));
  // The tag lengths count the terminator: six letters and a zero make 7.
  std::memcpy(stream->win.head.tag, "DEVTBL", 7);
  std::memcpy(stream->win.overlayControl->tag, "OVLCTL", 7);
  std::memcpy(stream->win.fonts->tag, "FONTTBL", 8);
  if (mpqkv_vdstr(s, d, stream) != 0) {
    MP_TRACE(s, "mpstm_spget", "mpqkv_vdstr", 0);
    // Only the memory exists at this point, so it is freed directly instead of through
    // mpstm_spdel.
    ExMpMemSpdel(handle);
    return nullptr;
  }
  if (mpqkv_loadlib(s, d, stream) != 0) {
    MP_TRACE(s, "mpstm_spget", "mpqkv_loadlib", 0);
    mpstm_spdel(stream);
    return nullptr;
  }
  // Has to follow the binding, since it calls a library entry, and precede
  // mpDeriveCommandCapabilities, which gets the PRINF with the inquired bits in it.
  mpqkv_inquire(d, stream);
  mpDeriveCommandCapabilities(d->printer);
  // The first conversion fails on any nonzero result, the second only on a negative one, and the
  // second is not tried at all when noAsciiEbcdic is set.
  if (mpfop330_code(s, d, &stream->win) != 0 || (!d->stream.noAsciiEbcdic && mpfop332_kcode(s, d, &stream->win) < 0)) {
    MP_TRACE(s, "mpstm_spget", "mpfop330_code", 0);
    // mpstm_spdel does not unload the library, and stream->library lies in the block it frees, so
    // this call must come first.
    mpqkv_freelib(stream);
    mpstm_spdel(stream);
    return nullptr;
  }
  return stream;
}

// Sets stream->library only when everything succeeded; on failure it frees what it took itself, so
// the caller has no library to release.
int mpqkv_loadlib(MpStatusContext* s, DITBL* d, StreamDevice* stream) {
  DWORD error = 0;
  HGLOBAL handle = ExMpMemAlloc(sizeof(StreamLibrary), &error);
  auto* library = handle ? static_cast<StreamLibrary*>(ExMpMemLock(handle, &error)) : nullptr;
  if (!library) {
    if (handle) ExMpMemFree(handle);
    fail(s, "21", 0x0210, LONG(error), "mpqkv_loadlib", "ExMpMemAlloc");
    return -1;
  }
  std::memset(library, 0, sizeof *library);
  // The area keeps its own memory handle so that mpqkv_freelib can free it from the pointer alone.
  library->handle = handle;
  library->module = ExMpModLoad(ExMpModGetName(d->module, kKindStreamLibrary), &error);
  if (!library->module) {
    ExMpMemFree(handle);
    fail(s, "9H", 0x0d10, LONG(error), "mpqkv_loadlib", "ExMpModLoad");
    return -1;
  }
  for (int entry = 0; entry < kQkEntries; ++entry) {
    DWORD missing = 0;
    library->entries[entry] = ExMpModGetAddress(library->module, kQkEntryNames[entry], &missing);
    // An absent optional entry stays null and its user must test for that, as mpqkv_inquire does.
    // A required one ends the binding, with the entry's name in the trace.
    if (!library->entries[entry] && !qkOptional(entry)) {
      ExMpModUnload(library->module);
      ExMpMemFree(handle);
      fail(s, "9H", 0x0d11, LONG(missing), "mpqkv_loadlib", kQkEntryNames[entry]);
      return -1;
    }
  }
  stream->library = library;
  return 0;
}

// Clearing the pointer makes a second call do nothing. The stream must be terminated before this,
// because the termination entry belongs to the module unloaded here.
void mpqkv_freelib(StreamDevice* stream) {
  if (!stream->library) return;
  ExMpModUnload(stream->library->module);
  ExMpMemFree(stream->library->handle);
  stream->library = nullptr;
}

// Without the inquiry entry the defaults of mpqkv_setprinf stay and the level remains 0 from the
// cleared block. Only the low byte of the answer is examined.
void mpqkv_inquire(DITBL* d, StreamDevice* stream) {
  auto inquire = streamEntry<QkInqqkvFn>(stream, kQkInqqkv);
  if (!inquire) return;
  LONG capabilities = 0, first = 0, second = 0;
  inquire(&capabilities, &first, &second);
  PRINF* p = d->printer;
  const BYTE bits = BYTE(capabilities);
  if (bits & QK_CAP_2D_CODES) p->commandSupport |= 1u << 12;
  if (bits & QK_CAP_LEVEL7_PARAMETERS) {
    p->capWord6 |= 1u << 31;
    p->capByte8 |= 1u << 4;
    p->duplexForms |= 1u << 7;
    p->capByte1 |= 1u << 3;
  }
  if (bits & QK_CAP_BARCODES1) p->commandSupport |= 1u << 13;
  if (bits & QK_CAP_LEVEL7) p->capByte1 |= 1u << 3;
  if (bits & QK_CAP_LEVEL8) p->commandSupport |= 1u << 14;
  if (bits & QK_CAP_FINE_PITCH) p->capByte1 |= 1u << 5;
  // Level 8 wins over level 7.
  if (bits & QK_CAP_LEVEL8)
    stream->level = 8;
  else if (bits & (QK_CAP_LEVEL7_PARAMETERS | QK_CAP_LEVEL7))
    stream->level = 7;
}

// Options appear only when set, each followed by a blank, and "-c" always ends the text. With no
// banner, 2 copies and destination P1 the result is "lp -o nobanner -n 2 -d P1 -c", with "-s"
// before "-c" if the message settings ask for it.
std::string mpqkv_lpcmd(const DITBL* d) {
  const MpStreamSettings& c = d->stream;
  std::string text = "lp ";
  if (c.noBanner) text += "-o nobanner ";
  if (c.commandCopies) text += "-n " + std::to_string(c.commandCopies) + " ";
  if (!streamEmpty(c.commandDestination)) text += std::string("-d ") + c.commandDestination + " ";
  if (c.messageSettings[0] != 1 && c.messageSettings[1] == 0) text += "-s ";
  if (!streamEmpty(c.commandOptions)) text += std::string("-y op=") + c.commandOptions + "/kol5 ";
  if (!streamEmpty(c.commandTitle)) text += std::string("-t '") + c.commandTitle + "' ";
  return text + "-c";
}

// The first 4 bytes are kept for the total length, which counts them too. The document item is
// left out when empty, while printer and output items are always present, if need be with length
// 0. The command item holds the address of the text, not the text, so the caller must keep the
// string alive while the list is used.
std::vector<BYTE> mpqkv_openlist(const DITBL* d, const char* command) {
  std::vector<BYTE> list(4, 0);
  if (!streamEmpty(d->documentName)) appendText(&list, QK_OPEN_DOCUMENT, d->documentName);
  appendText(&list, QK_OPEN_PRINTER, d->stream.printerName);
  appendText(&list, QK_OPEN_OUTPUT, d->stream.outputFile);
  appendItem(&list, QK_OPEN_COMMAND, &command, sizeof command);
  const DWORD total = DWORD(list.size());
  std::memcpy(list.data(), &total, sizeof total);
  return list;
}

// Starts the stream with the level found by mpqkv_inquire. On any failure the library is unloaded
// here, but the block stays for the caller to release.
int mpqkv_start(MpStatusContext* s, DITBL* d, StreamDevice* stream) {
  QkLevelBlock level{stream->level, 1440, 1440, 0, 0};
  QkCodeBlock code{10, 6, 1, {}, {}};
  std::memcpy(code.codeSet, d->recordCodeSystem == kCodeUcs2 ? "4002" : "2000", 4);
  // Both locals must outlive the start call: the list contains the address of the command's
  // characters.
  const std::string command = mpqkv_lpcmd(d);
  const std::vector<BYTE> list = mpqkv_openlist(d, command.c_str());
  stream->stream = streamEntry<QkIntqkvFn>(stream, kQkIntqkv)(&level, &code, list.data());
  if (stream->stream == 0) {
    fail(s, "10", 0x4d10, level.errorCode, "mpqkv_start", "QK_Mintqkv");
    mpqkv_freelib(stream);
    return -1;
  }
  // A nonzero handle alone is not success. The pending error is read before the stream is
  // terminated, and the termination comes before the unloading.
  if (const LONG error = streamError(stream)) {
    fail(s, "10", 0x4d10, error, "mpqkv_start", "QK_Mgeterr");
    LONG zero = 0;
    streamEntry<QkTrmqkvFn>(stream, kQkTrmqkv)(stream->stream, &zero);
    stream->stream = 0;
    mpqkv_freelib(stream);
    return -1;
  }
  const char* printer = d->stream.printerName ? d->stream.printerName : "";
  std::strncpy(d->stream.printerInUse, printer, sizeof d->stream.printerInUse - 1);
  return 0;
}

// Returns the stream's final error after releasing the library in either case, so a failed end
// must not be repeated.
int mpqkv_end(MpStatusContext* s, DITBL* d, StreamDevice* stream) {
  LONG cancel = (d->controlFlags & MP_CONTROL_CANCEL) ? 1 : 0;
  LONG error = streamEntry<QkTrmqkvFn>(stream, kQkTrmqkv)(stream->stream, &cancel);
  // Libraries of level 7 and later answer the error code itself.
  if (error != 0 && !(d->printer->capByte1 & (1u << 3))) error = streamError(stream);
  stream->stream = 0;
  mpqkv_freelib(stream);
  if (error != 0) {
    fail(s, "40", 0x4d20, error, "mpqkv_end", "QK_Mtrmqkv");
    return -1;
  }
  return 0;
}

// Releases conversions and media area while the block that points to them still exists. It leaves
// the library alone, so mpqkv_freelib must have run or nothing have been bound.
void mpstm_spdel(StreamDevice* stream) {
  closeConversions(stream);
  mpqkv_vdrelease(stream);
  ExMpMemSpdel(stream->win.block);
}

int mpfcl_stmcls(MpStatusContext* s, DITBL* d, MpDeviceHead* block) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM: {
      StreamDevice* stream = streamOf(block);
      // The block is released even if the end failed; the result is kept and returned afterwards,
      // and the caller may not use the block again.
      const int result = mpqkv_end(s, d, stream);
      if (result != 0) MP_TRACE(s, "mpfcl_stmcls", "mpqkv_end", 0);
      mpstm_spdel(stream);
      return result;
    }
    case MP_PRINTER_PDF:
      return mpfpdf_close(s, d, block);
    default:
      fail(s, "40", 0x3d20, 0, "mpfcl_stmcls", nullptr);
      return -1;
  }
}

// Overwrites stream->media, so an existing area has to be released first, as mpfmd_stmvdstr does.
int mpqkv_vdstr(MpStatusContext* s, DITBL* d, StreamDevice* stream) {
  if (!(d->printer->functionFlags & 0x0010)) {
    fail(s, "66", 0x0dd0, 0, "mpqkv_vdstr", nullptr);
    return -1;
  }
  DWORD error = 0;
  HGLOBAL handle = ExMpMemAlloc(sizeof(STMVDI), &error);
  auto* media = handle ? static_cast<STMVDI*>(ExMpMemLock(handle, &error)) : nullptr;
  if (!media) {
    if (handle) ExMpMemFree(handle);
    fail(s, "21", 0x0dd0, LONG(error), "mpqkv_vdstr", "ExMpMemAlloc");
    return -1;
  }
  std::memset(media, 0, sizeof *media);
  std::memcpy(media->tag, "STMVDI", 7);
  media->handle = handle;
  media->unit = 2;
  stream->media = media;
  return 0;
}

// Frees only the memory. Deleting a fetched copy is mpfmd_stmvddel's work, which reads the path
// from this area and so has to come earlier.
void mpqkv_vdrelease(StreamDevice* stream) {
  if (!stream->media) return;
  ExMpMemFree(stream->media->handle);
  stream->media = nullptr;
}

namespace {

// Sheet insert, sheet eject, print and print clear: nothing to do for a
// file output.
int sheetControl(MpStatusContext* s, DITBL* d, const char* routine) {
  // Any other model kind gets status "09" with the calling routine's name in the trace.
  const BYTE kind = d->printer->modelKind;
  if (kind == MP_PRINTER_STREAM || kind == MP_PRINTER_PDF) return 0;
  fail(s, "09", 0x3db0, 0, routine, nullptr);
  return -1;
}

}  // namespace

int mpstm_csins(MpStatusContext* s, DITBL* d) { return sheetControl(s, d, "mpstm_csins"); }
int mpstm_csejc(MpStatusContext* s, DITBL* d) { return sheetControl(s, d, "mpstm_csejc"); }
int mpstm_print(MpStatusContext* s, DITBL* d) { return sheetControl(s, d, "mpstm_print"); }
int mpstm_prclr(MpStatusContext* s, DITBL* d) { return sheetControl(s, d, "mpstm_prclr"); }

// A file's page is printable to its edges.
void mpfop_stmphysofs(DITBL*, MpDeviceHead*, LONG out[2]) { out[0] = out[1] = 0; }
