// The code-conversion libraries of the engine: the iconv family (the
// system's front end, or the external-character product's converter when
// its install folder is set), the engine's cache of its descriptors, the
// conversion handle and one run through it, and the two optional libraries
// of the VUD product family (display information, converter). All of it is
// process-wide and runs under the API lock.
#include <cstring>

#include "joq.h"
#include "window_layer.h"

namespace {

// The iconv family's entries are those of the front end (joq.h).
struct IconvFamily {
  // Set last in MdwLoadIconv, after the five entries are bound, so a non-null module means the
  // whole family can be called.
  HMODULE module = nullptr;
  joq_iconv_open_fn open = nullptr;
  joq_iconv_fn convert = nullptr;
  joq_iconv_close_fn close = nullptr;
  joq_iconv_ext_fn ext = nullptr;
  joq_iconv_error_fn error = nullptr;
  bool fromInstallFolder = false;  // EUC is "U90"
  // Indexed by cacheSlot. The descriptors are shared by the handles opened for the same pair, so
  // closing a handle leaves them open; MdwFreeIconvCache closes them.
  void* cache[8] = {};             // null: not opened
};
IconvFamily gIconv;

// The ASCII/EBCDIC library of the single-byte path.
typedef BYTE (*AsciiToEbcdic)(BYTE byte);
typedef BYTE (*CheckEbcdic)(int mode, BYTE byte, int table);
struct AsciiEbcdic {
  // Set before the library is looked for, so a missing library is searched for once and not again
  // for every single byte.
  bool tried = false;
  HMODULE module = nullptr;
  // Indexed by the handle's vudVariant, 0 to 2. An entry the library lacks stays null, and the
  // byte then goes through iconv.
  AsciiToEbcdic toEbcdic[3] = {};  // CnvAscEbk, CnvAscEbs, CnvAscEba
  CheckEbcdic check = nullptr;
};
AsciiEbcdic gAsp;
constexpr int kEbcdicUnmapped = 0x60;  // ChkEbcd mode 0: the byte has no mapping

// The VUD libraries: only one of them is bound in a process.
typedef int (*DisplayCharInfo)(WORD code, BYTE option, BYTE* output, BYTE* kind);
typedef int (*XcnvOpen)(int flag);
typedef int (*XcnvClose)();
typedef int (*XcnvConvert)(const BYTE* input, WORD inputLength, BYTE* output, WORD outputRoom, WORD* outputLength);
struct VudLibraries {
  // displayInfo and converter are set only once their entries are bound. Either one being non-null
  // makes MdwLoadVudDll load nothing more.
  HMODULE displayInfo = nullptr;
  DisplayCharInfo charInfo = nullptr;
  HMODULE converter = nullptr;
  XcnvOpen jeOpen = nullptr, ejOpen = nullptr;
  XcnvClose jeClose = nullptr, ejClose = nullptr;
  XcnvConvert jeConv = nullptr, ejConv = nullptr;
};
VudLibraries gVud;

// The grow-only work buffer.
struct WorkBuffer {
  BYTE* block = nullptr;
  // The size asked for when block was allocated, or 0 while there is no block.
  size_t size = 0;
};
WorkBuffer gWork;

constexpr const char* kInstallKey = "SOFTWARE\\Halvex\\KORVEN\\Korven";
// The positions matter: cacheSlot computes its slots from them, with "sjis" at index 0. Another
// name would also need a longer loop there and more than eight cache slots.
constexpr const char* kCodeNames[] = {"sjis", "ujis", "U90", "vudkana", "vudAscii"};

// The external-character product's converter under its install folder, or
// false when the folder is not set.
bool installedConverterPath(char* path, size_t size) {
  // False covers a missing key, a missing or empty value, a value that is not REG_SZ and a path
  // that does not fit. MdwLoadIconv then tries the system's front end.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char folder[MAX_PATH] = {};
  DWORD type = 0;
  // One byte less than the zeroed buffer, so the folder ends in a zero even when the registry
  // value was stored without one.
  DWORD length = sizeof(folder) - 1;
  const LONG rc = RegQueryValueExA(key, "insdir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &length);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ || !folder[0]) return false;
  // The folder is used as it stands: it is expected to end with a backslash.
  const size_t n = strnlen(folder, sizeof(folder) - 1);
  if (n + std::strlen("J9RNICNV.DLL") + 1 > size) return false;
  std::memcpy(path, folder, n);
  std::strcpy(path + n, "J9RNICNV.DLL");
  return true;
}

// Writes the entries straight into gIconv and is true only when all five are found. After a false
// the caller must reset gIconv, since some pointers may already be set.
bool bindIconv(HMODULE module) {
  gIconv.open = MdwBindEntry<joq_iconv_open_fn>(module, "iconv_open");
  gIconv.close = MdwBindEntry<joq_iconv_close_fn>(module, "iconv_close");
  gIconv.convert = MdwBindEntry<joq_iconv_fn>(module, "iconv");
  gIconv.ext = MdwBindEntry<joq_iconv_ext_fn>(module, "iconv_ext");
  gIconv.error = MdwBindEntry<joq_iconv_error_fn>(module, "iconv_error");
  return gIconv.open && gIconv.close && gIconv.convert && gIconv.ext && gIconv.error;
}

// The iconv name of a code kind, or null for an unknown kind. Variant 0 is "vudkana" and any other
// variant "vudAscii", so variants 1 and 2 share one descriptor although their single-byte tables
// differ.
const char* codeName(int kind, int variant) {
  switch (kind) {
    case MD_CODE_SJIS:
      return "sjis";
    case MD_CODE_EUC:
      return gIconv.fromInstallFolder ? "U90" : "ujis";
    case MD_CODE_VUD:
      return variant == 0 ? "vudkana" : "vudAscii";
    default:
      return nullptr;
  }
}

// The cache slot of a pair: 0 to 3 from "sjis" to the other four names,
// 4 to 7 back; -1 for any other pair.
int cacheSlot(const char* source, const char* target) {
  // Names are compared by content, so the result does not depend on which literal codeName
  // returned. For example "U90" to "sjis" has from 2 and to 0, which gives slot 4 + 2 - 1 = 5.
  auto index = [](const char* name) {
    for (int i = 0; i < 5; ++i)
      if (std::strcmp(name, kCodeNames[i]) == 0) return i;
    return -1;
  };
  const int from = index(source);
  const int to = index(target);
  if (from == 0 && to > 0) return to - 1;
  if (to == 0 && from > 0) return 4 + from - 1;
  return -1;
}

// Works the slot out again from the handle's kinds, because the handle does not record whether its
// descriptor is cached. MdwCloseConversion relies on it.
int slotOf(const MdConversionHandle* handle) {
  const char* source = codeName(handle->sourceKind, handle->vudVariant);
  const char* target = codeName(handle->targetKind, handle->vudVariant);
  return source && target ? cacheSlot(source, target) : -1;
}

// Every entry may be null afterwards, either because the library is absent or because it lacks
// that function, so convertSingleByte tests each one before it calls it.
void loadAsciiEbcdic() {
  if (gAsp.tried) return;
  gAsp.tried = true;
  HMODULE module = LoadLibraryA("q9tvmasp.dll");
  if (!module) return;
  gAsp.check = MdwBindEntry<CheckEbcdic>(module, "ChkEbcd");
  gAsp.toEbcdic[0] = MdwBindEntry<AsciiToEbcdic>(module, "CnvAscEbk");
  gAsp.toEbcdic[1] = MdwBindEntry<AsciiToEbcdic>(module, "CnvAscEbs");
  gAsp.toEbcdic[2] = MdwBindEntry<AsciiToEbcdic>(module, "CnvAscEba");
  gAsp.module = module;
}

// The single-byte path of option 1; true when it gave the output.
bool convertSingleByte(const MdConversionHandle* handle, MdConversionRun* run, LONG* answer) {
  // Reads input[0] without a check: MdwConvertRun comes here only for runs of exactly one byte. A
  // false leaves the run unconverted and sends it on to iconv.
  loadAsciiEbcdic();
  const BYTE byte = run->input[0];
  if (handle->sourceKind == MD_CODE_SJIS && handle->targetKind == MD_CODE_VUD) {
    // The variant is the index into toEbcdic, so anything above 2 must stop here. It returns true
    // with answer -1, which ends the run as failed and keeps it from going to iconv.
    if (handle->vudVariant > 2) {
      MessageBeep(MB_SIMPLEBEEP);
      *answer = -1;
      return true;
    }
    const AsciiToEbcdic toEbcdic = gAsp.toEbcdic[handle->vudVariant];
    const BYTE out = toEbcdic ? toEbcdic(byte) : 0;
    // A zero byte counts as no mapping, as does a missing entry. Both leave the run to iconv.
    if (!out || run->outputRoom < 1) return false;
    run->output[0] = static_cast<BYTE>(out);
    run->outputLength = 1;
    *answer = 0;
    return true;
  }
  if (handle->sourceKind == MD_CODE_VUD && handle->targetKind == MD_CODE_SJIS && gAsp.check) {
    const int table = handle->vudVariant;
    // The entry is called twice: mode 0 tells whether the byte has a mapping, and mode 1 gives the
    // mapped byte.
    if (gAsp.check(0, byte, table) == kEbcdicUnmapped || run->outputRoom < 1) return false;
    run->output[0] = gAsp.check(1, byte, table);
    run->outputLength = 1;
    *answer = 0;
    return true;
  }
  return false;
}

// Four characters of the Shift-JIS user area that the converters give as
// symbols of the VUD row 0xA2 keep their user-area codes.
void fixUserAreaPairs(const MdConversionRun* run) {
  // Indexed by the trail byte less 0xA7. With input F7 A8 and converter output 28 A2 E8, the pair
  // 0xA2E8 equals kFrom[1] and the output becomes 28 76 A8. Only the first character of a run is
  // looked at.
  static constexpr WORD kFrom[4] = {0xA2CC, 0xA2E8, 0xA2E2, 0xA2E1};
  if (run->inputLength < 2 || run->input[0] != 0xF7) return;
  const BYTE trail = run->input[1];
  if (trail < 0xA7 || trail > 0xAA) return;
  // A leading 0x28 is the shift code, so the pair starts one byte later.
  const size_t at = run->outputLength >= 1 && run->output[0] == 0x28 ? 1 : 0;
  if (run->outputLength < at + 2) return;
  const WORD pair = static_cast<WORD>(run->output[at] << 8 | run->output[at + 1]);
  if (pair != kFrom[trail - 0xA7]) return;
  run->output[at] = 0x76;
  run->output[at + 1] = trail;
}

bool loadDisplayInfo() {
  HMODULE module = LoadLibraryA("j9nfdsp.dll");
  if (!module) return false;
  // The module handle is stored only after the entry is found, so a library without it is unloaded
  // and a later MdwLoadVudDll may try again.
  gVud.charInfo = MdwBindEntry<DisplayCharInfo>(module, "VDDspGetCharInfo");
  if (!gVud.charInfo) {
    FreeLibrary(module);
    return false;
  }
  gVud.displayInfo = module;
  return true;
}

bool loadConverter() {
  HMODULE module = LoadLibraryA("j9nfcnvs.dll");
  if (!module) return false;
  gVud.jeOpen = MdwBindEntry<XcnvOpen>(module, "XCnv_Jeopen");
  gVud.jeClose = MdwBindEntry<XcnvClose>(module, "XCnv_Jeclose");
  gVud.jeConv = MdwBindEntry<XcnvConvert>(module, "XCnv_Jeconv");
  gVud.ejOpen = MdwBindEntry<XcnvOpen>(module, "XCnv_Ejopen");
  gVud.ejClose = MdwBindEntry<XcnvClose>(module, "XCnv_Ejclose");
  gVud.ejConv = MdwBindEntry<XcnvConvert>(module, "XCnv_Ejconv");
  // A partly bound converter is of no use, so one missing entry unloads it. The pointers are
  // cleared as well, since they would point into the unloaded library.
  if (!gVud.jeOpen || !gVud.jeClose || !gVud.jeConv || !gVud.ejOpen || !gVud.ejClose || !gVud.ejConv) {
    FreeLibrary(module);
    gVud = VudLibraries{};
    return false;
  }
  gVud.converter = module;
  return true;
}

LONG xcnvAnswer(int rc) { return rc == 0 ? 0 : -1; }

}  // namespace

LONG MdwLoadIconv() {
  // Repeated calls cost nothing: the first library bound stays until
  // MdwReleaseConversionLibraries.
  if (gIconv.module) return 0;
  char path[MAX_PATH + 16] = {};
  bool fromFolder = installedConverterPath(path, sizeof(path));
  // Whichever library is tried first, J9KDICNV.DLL is the fallback when it does not load. A
  // library that loads but lacks an entry ends the attempt with -1, with no fallback.
  HMODULE module = LoadLibraryA(fromFolder ? path : "Q9TVICNV.DLL");
  if (!module) {
    // The fallback does not come from the install folder, so codeName must use "ujis" for EUC and
    // not "U90".
    fromFolder = false;
    module = LoadLibraryA("J9KDICNV.DLL");
  }
  if (!module) return -1;
  if (!bindIconv(module)) {
    FreeLibrary(module);
    gIconv = IconvFamily{};
    return -1;
  }
  gIconv.module = module;
  gIconv.fromInstallFolder = fromFolder;
  return 0;
}

// Keeps the library loaded, because cached descriptors and open handles still depend on it.
// MdwReleaseConversionLibraries does the unloading.
LONG MdwFreeIconv() { return 0; }

void MdwFreeIconvCache() {
  // Each slot is set to null after closing, so a later MdwOpenConversion opens a new descriptor
  // instead of using a closed one.
  for (void*& descriptor : gIconv.cache) {
    if (descriptor && gIconv.close) gIconv.close(descriptor);
    descriptor = nullptr;
  }
}

bool MdwOutsideIconv() { return gIconv.module && gIconv.fromInstallFolder; }

// Every failure gives MdNoConversion(), not null. The caller owns the handle and gives it back
// through MdwCloseConversion.
MdConversionHandle* MdwOpenConversion(int sourceKind, int targetKind, const WCT* session) {
  const BYTE variant = session->vudVariant;
  if (variant > 2) {
    MessageBeep(MB_SIMPLEBEEP);
    return MdNoConversion();
  }
  const char* source = codeName(sourceKind, variant);
  const char* target = codeName(targetKind, variant);
  // Without MdwLoadIconv the open entry is null, and no handle can be made.
  if (!gIconv.open || !source || !target) return MdNoConversion();
  const int slot = cacheSlot(source, target);
  void* descriptor = slot >= 0 ? gIconv.cache[slot] : nullptr;
  if (!descriptor) {
    descriptor = gIconv.open(target, source);
    // Failure is tested both as null and as JOQ_NO_DESC, and neither may reach the cache, where
    // null means not opened.
    if (!descriptor || descriptor == JOQ_NO_DESC) return MdNoConversion();
    if (slot >= 0) gIconv.cache[slot] = descriptor;
  }
  auto* handle = static_cast<MdConversionHandle*>(MdwHeapAlloc(sizeof(MdConversionHandle)));
  if (!handle) {
    // Only an uncached descriptor is closed here; a cached one stays for the next handle of the
    // pair.
    if (slot < 0) gIconv.close(descriptor);
    return MdNoConversion();
  }
  handle->descriptor = descriptor;
  handle->sourceKind = static_cast<WORD>(sourceKind);
  handle->targetKind = static_cast<WORD>(targetKind);
  handle->vudVariant = variant;
  handle->option = session->codeOption & 1;
  return handle;
}

LONG MdwCloseConversion(MdConversionHandle* handle) {
  if (!handle || handle == MdNoConversion()) return 0;
  // A descriptor outside the cache was opened for this handle alone.
  if (slotOf(handle) < 0 && gIconv.close) gIconv.close(handle->descriptor);
  MdwHeapFree(handle);
  return 0;
}

LONG MdwConvertRun(const MdConversionHandle* handle, MdConversionRun* run) {
  // Set first, so a run that fails before any conversion reports no output.
  run->outputLength = 0;
  LONG answer = 0;
  if (run->inputLength == 1 && handle->option == 1 && convertSingleByte(handle, run, &answer)) return answer;
  if (!gIconv.convert) return -1;
  const BYTE* in = run->input;
  DWORD inLeft = run->inputLength;
  BYTE* out = run->output;
  DWORD outLeft = run->outputRoom;
  // The converter moves in and out forward and lowers the two counts. A failure does not return at
  // once: the output length is still set from what was written.
  if (gIconv.convert(handle->descriptor, &in, &inLeft, &out, &outLeft) == -1) answer = -1;
  // The closing shift code of a VUD target.
  if (handle->targetKind == MD_CODE_VUD && gIconv.convert(handle->descriptor, nullptr, nullptr, &out, &outLeft) == -1)
    answer = -1;
  run->outputLength = static_cast<WORD>(run->outputRoom - outLeft);
  fixUserAreaPairs(run);
  return answer;
}

LONG MdwLoadVudDll(int kind) {
  // Answers 0 even when the library already bound is the other kind. MdwVudDisplayInfoLoaded and
  // MdwVudConverterLoaded tell which one is there.
  if (gVud.displayInfo || gVud.converter) return 0;
  if (kind == MD_VUD_DISPLAY_INFO) return loadDisplayInfo() ? 0 : -1;
  if (kind == MD_VUD_CONVERTER) return loadConverter() ? 0 : -1;
  return -1;
}

LONG MdwFreeVudDll() { return 0; }

bool MdwVudDisplayInfoLoaded() { return gVud.displayInfo != nullptr; }

bool MdwVudConverterLoaded() { return gVud.converter != nullptr; }

LONG MdwVudCharInfo(const MdConversionHandle* handle, WORD code, BYTE output[2], BYTE* kind) {
  *kind = 0;
  // Tries three sources in order: the display library, the converter library, then the given iconv
  // handle. The first one present decides, and its failure is not passed on to the next.
  const BYTE first = static_cast<BYTE>(code >> 8);
  const BYTE second = static_cast<BYTE>(code & 0xFF);
  if (gVud.charInfo) {
    // The entry wants the two bytes swapped: code 0x4281 is passed as 0x8142, which lies in memory
    // as 42 81.
    if (gVud.charInfo(static_cast<WORD>(first | second << 8), 0, output, kind) != 0) return -1;
    if (code == 0x4040) {
      output[0] = 0x21;
      output[1] = 0x21;
      *kind = 0;
    }
    return 0;
  }
  if (gVud.ejConv) {
    // A conversion of its own, opened for the handle's VUD code kind.
    const BYTE in[3] = {0x28, first, second};
    WORD length = 0;
    if (MdwXcnvEjOpen(handle ? handle->vudVariant : 0) != 0) return -1;
    const bool converted = gVud.ejConv(in, 3, output, 2, &length) == 0;
    // The close comes first in the condition, so an opened conversion is closed even when
    // converting failed.
    return MdwXcnvEjClose() == 0 && converted ? 0 : -1;
  }
  // Without a conversion the pair has no Shift-JIS form (the caller shows
  // the substitute).
  if (!handle) return -1;
  // The pair is wrapped in shift codes 0x28 and 0x29. Output room is 2 and exactly 2 bytes are
  // required, so a result of another length counts as failure.
  const BYTE in[4] = {0x28, first, second, 0x29};
  MdConversionRun run{in, output, 4, 2, 0};
  return MdwConvertRun(handle, &run) == 0 && run.outputLength == 2 ? 0 : -1;
}

// The library's flag is the reverse of the caller's: 0 is passed as 1, anything else as 0. Without
// the converter this and its sister calls answer 0 and do nothing.
LONG MdwXcnvJeOpen(int flag) { return gVud.jeOpen ? xcnvAnswer(gVud.jeOpen(flag == 0 ? 1 : 0)) : 0; }

LONG MdwXcnvJeClose() { return gVud.jeClose ? xcnvAnswer(gVud.jeClose()) : 0; }

// Without the converter outputLength is left as the caller set it, so a 0 alone does not prove
// that anything was converted.
LONG MdwXcnvJeConv(MdConversionRun* run) {
  if (!gVud.jeConv) return 0;
  return xcnvAnswer(gVud.jeConv(run->input, run->inputLength, run->output, run->outputRoom, &run->outputLength));
}

LONG MdwXcnvEjOpen(int flag) { return gVud.ejOpen ? xcnvAnswer(gVud.ejOpen(flag == 0 ? 1 : 0)) : 0; }

LONG MdwXcnvEjClose() { return gVud.ejClose ? xcnvAnswer(gVud.ejClose()) : 0; }

LONG MdwXcnvEjConv(MdConversionRun* run) {
  if (!gVud.ejConv) return 0;
  return xcnvAnswer(gVud.ejConv(run->input, run->inputLength, run->output, run->outputRoom, &run->outputLength));
}

int MdwIsSubstituted(WORD source, WORD result, int direction) {
  // 0x81A0 in Shift-JIS and 0xA2A2 in EUC are the same character, used as the substitute. A source
  // that is itself that character was converted correctly and does not count.
  if (direction == MD_TO_SJIS) return source != 0xA2A2 && result == 0x81A0;
  if (direction == MD_TO_EUC) return source != 0x81A0 && result == 0xA2A2;
  return 0;
}

// One buffer serves all callers. A larger request frees the old block without copying it, so
// earlier pointers and contents are lost; a smaller one returns the same block. Null means no
// memory, and the buffer is then empty.
BYTE* MdwConversionBuffer(size_t size) {
  if (gWork.block && size <= gWork.size) return gWork.block;
  if (gWork.block) MdwHeapFree(gWork.block);
  gWork.block = static_cast<BYTE*>(MdwHeapAlloc(size));
  gWork.size = gWork.block ? size : 0;
  return gWork.block;
}

void MdwFreeConversionBuffer() {
  if (gWork.block) MdwHeapFree(gWork.block);
  gWork = WorkBuffer{};
}

MdVudCharInfoEntry MdwBindVudCharInfo(MdVudCharInfoEntry entry) {
  // Replaces only the entry, not the module, so MdwVudCharInfo uses it while
  // MdwVudDisplayInfoLoaded is unchanged. The previous entry is returned so that the caller can
  // put it back.
  const MdVudCharInfoEntry previous = gVud.charInfo;
  gVud.charInfo = entry;
  return previous;
}

void MdwReleaseConversionLibraries() {
  // The cache goes first, because the close entry lies in the library unloaded next. Resetting the
  // structures lets the load functions start afresh afterwards.
  MdwFreeIconvCache();
  if (gIconv.module) FreeLibrary(gIconv.module);
  gIconv = IconvFamily{};
  if (gVud.displayInfo) FreeLibrary(gVud.displayInfo);
  if (gVud.converter) FreeLibrary(gVud.converter);
  gVud = VudLibraries{};
}
