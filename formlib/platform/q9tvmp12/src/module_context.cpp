// The module context of one print output: its open with the country texts
// and the binding of the file and URL access library, its close, and the
// module calls made under lock 1.
#include <cstring>

#include "double_width.h"
#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {
namespace {

// The string resources naming the entries of the file and URL access
// library, in binding order (the order of the fields of ExMpUrlBinding).
constexpr UINT kEntryResources[] = {1, 8, 2, 3, 4, 9, 5, 6, 10};
// The longest name in the table, UraCreateFileAsFile, needs 19 characters and a terminator.
// LoadStringA would cut a name of 32 or more characters, and the lookup of the cut name would then
// fail.
constexpr int kEntryNameSize = 32;

// The names of the bound entries, as the library's string table.
const ZunStringResource kStrings[] = {
    {1, "UraCreateFile"},     {2, "UraReadFile"},    {3, "UraCloseHandle"},
    {4, "UraSetFilePointer"}, {5, "UraGetFileSize"}, {6, "UraSearchPath"},
    {8, "UraWriteFile"},      {9, "UraDeleteFile"},  {10, "UraCreateFileAsFile"},
};

// Cuts the text at size - 1 bytes and terminates it in either case: with size 8, a length of 5
// puts the zero at to[5], a length of 8 or more copies 7 bytes and puts it at to[7]. size must be
// at least 1, since size - 1 wraps at 0.
void copyBounded(char* to, size_t size, const char* from, DWORD length) {
  const size_t n = length < size ? length : size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

void loadCountryTexts(EXMPTBL* c) {
  Lock1 lock;
  MdCountryRecord record;
  MdwGetCountryInfo(&record);
  copyBounded(c->doubleSpace, sizeof c->doubleSpace, record.statusTexts[MD_STATUS_BLANK],
              record.statusLengths[MD_STATUS_BLANK]);
  copyBounded(c->windowTitle, sizeof c->windowTitle, record.printBoxTexts[MD_PRINTBOX_TITLE],
              record.printBoxLengths[MD_PRINTBOX_TITLE]);
  copyBounded(c->printingText, sizeof c->printingText, record.printBoxTexts[MD_PRINTBOX_PRINTING],
              record.printBoxLengths[MD_PRINTBOX_PRINTING]);
  copyBounded(c->cancelText, sizeof c->cancelText, record.printBoxTexts[MD_PRINTBOX_CANCEL],
              record.printBoxLengths[MD_PRINTBOX_CANCEL]);
  copyBounded(c->minchoFace, sizeof c->minchoFace, record.printBoxTexts[MD_PRINTBOX_MINCHO_FACE],
              record.printBoxLengths[MD_PRINTBOX_MINCHO_FACE]);
  copyBounded(c->gothicFace, sizeof c->gothicFace, record.gothicFace, record.gothicFaceLength);
  const WORD space = MdfGetUcs2DoubleSpace();
  // Stored low byte first: a value of 0x3000 would become 00 30, and the two zero bytes after it
  // act as a wide terminator.
  const BYTE ucs2[4] = {static_cast<BYTE>(space & 0xFF), static_cast<BYTE>(space >> 8), 0, 0};
  std::memcpy(c->ucs2DoubleSpace, ucs2, sizeof ucs2);
  // Borrows the first two bytes of doubleSpace, so it has to come after that text is copied. The
  // four bytes carry no terminator.
  const BYTE systemBlank[4] = {0xFF, 0x01, static_cast<BYTE>(c->doubleSpace[0]), static_cast<BYTE>(c->doubleSpace[1])};
  std::memcpy(c->systemBlankEscape, systemBlank, sizeof systemBlank);
  const BYTE extendedBlank[4] = {0xFF, 0x23, 0xFF, 0x30};
  std::memcpy(c->extendedBlankEscape, extendedBlank, sizeof extendedBlank);
}

FARPROC entryNamedByResource(HMODULE library, UINT resource, LPDWORD errorWord) {
  char name[kEntryNameSize] = "";
  {
    // The lock covers the string load alone, because ExMpModGetAddress takes lock 1 for itself.
    Lock1 lock;
    LoadStringA(instance(), resource, name, sizeof name);
  }
  return ExMpModGetAddress(library, name, errorWord);
}

template <class F>
F entryAs(FARPROC address) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(address));
}

// The binding lies inside the block its own memoryHandle names, so the library is unloaded first;
// after ExMpMemSpdel no field may be read. library is null when the load failed.
void releaseBinding(ExMpUrlBinding* binding) {
  if (binding->library) ExMpModUnload(binding->library);
  ExMpMemSpdel(binding->memoryHandle);
}

// Loads the library of module kind 16 and binds all nine entries; none
// missing, or the binding is undone.
bool bindUrlLibrary(EXMPTBL* c, LPDWORD errorWord) {
  ExMpUrlBinding* binding = nullptr;
  ExMpSubArea list[] = {{nullptr, sizeof(ExMpUrlBinding)}, {nullptr, EXMP_SUBAREA_END}};
  HGLOBAL handle = ExMpMemSpget(list, errorWord);
  if (!handle) return false;
  binding = static_cast<ExMpUrlBinding*>(list[0].address);
  binding->memoryHandle = handle;
  // Null when the file name of this library starts with no known edition prefix; edition 13, for
  // example, gives q9tvura0.dll.
  LPCSTR name = ExMpModGetName(c, EXMP_KIND_URL_ACCESS);
  binding->library = name && *name ? ExMpModLoad(name, errorWord) : nullptr;
  if (!binding->library) {
    // Without a name ExMpModLoad is not called and errorWord still holds 0 from the allocation, so
    // the reason is set here. A failed load has already stored its own.
    if (!name || !*name) *errorWord = ERROR_MOD_NOT_FOUND;
    releaseBinding(binding);
    return false;
  }
  FARPROC entries[9];
  for (size_t i = 0; i < 9; ++i) {
    // Every call resets errorWord, so the loop has to stop at the first missing entry to keep its
    // error; releaseBinding does not touch errorWord.
    entries[i] = entryNamedByResource(binding->library, kEntryResources[i], errorWord);
    if (!entries[i]) {
      releaseBinding(binding);
      return false;
    }
  }
  // The indexes are positions in kEntryResources, not resource numbers: entries[1] comes from
  // resource 8, UraWriteFile, and entries[5] from resource 9, UraDeleteFile. Reordering that array
  // means reordering these lines, as the casts would hide a mismatch.
  binding->createFile = entryAs<decltype(binding->createFile)>(entries[0]);
  binding->writeFile = entryAs<decltype(binding->writeFile)>(entries[1]);
  binding->readFile = entryAs<decltype(binding->readFile)>(entries[2]);
  binding->closeHandle = entryAs<decltype(binding->closeHandle)>(entries[3]);
  binding->setFilePointer = entryAs<decltype(binding->setFilePointer)>(entries[4]);
  binding->deleteFile = entryAs<decltype(binding->deleteFile)>(entries[5]);
  binding->getFileSize = entryAs<decltype(binding->getFileSize)>(entries[6]);
  binding->searchPath = entryAs<decltype(binding->searchPath)>(entries[7]);
  binding->createFileAsFile = entryAs<decltype(binding->createFileAsFile)>(entries[8]);
  // Attached last, so the context never points to a half-filled binding and a failure leaves this
  // field as it was.
  c->urlBinding = binding;
  return true;
}

// The block arrives zero-filled, so fields not set here or later in the open stay zero; edition 0,
// for one, makes the first name lookup work out the edition. The handle is kept inside the block
// so that ExMpModClose can free it.
void initialiseContext(EXMPTBL* c, HGLOBAL handle, HANDLE heap) {
  std::memcpy(c->tag, EXMP_TAG, sizeof EXMP_TAG);
  c->blockHandle = handle;
  c->workAreaSize = EXMP_WORK_AREA_SIZE;
  c->privateHeap = heap;
  c->currentDoubleWidthTable = c->commonDoubleWidthTable;
  c->tableCapacity = 1;
}

}  // namespace
}  // namespace mp12

ZUN_MODULE_RESOURCES(mp12::kStrings, sizeof mp12::kStrings / sizeof mp12::kStrings[0], nullptr, 0)

ZUN_EXPORT EXMPTBL* ExMpModOpen(LPDWORD errorWord) {
  HANDLE heap = ExApi_HeapCreate(0, 0, 0, errorWord);
  if (!heap) return nullptr;
  *errorWord = 0;
  ExMpSubArea list[] = {{nullptr, sizeof(EXMPTBL)}, {nullptr, EXMP_SUBAREA_END}};
  HGLOBAL handle = ExMpMemSpget(list, errorWord);
  DWORD ignored = 0;
  if (!handle) {
    // Errors of the clean-up go to ignored, so the caller still sees why the open failed.
    ExApi_HeapDestroy(heap, &ignored);
    return nullptr;
  }
  auto* context = static_cast<EXMPTBL*>(list[0].address);
  mp12::initialiseContext(context, handle, heap);
  mp12::installWidthTables(context);
  mp12::loadCountryTexts(context);
  // A failed binding has already released its own library and memory, which leaves the context
  // block and the heap to undo here.
  if (!mp12::bindUrlLibrary(context, errorWord)) {
    ExMpMemSpdel(handle);
    ExApi_HeapDestroy(heap, &ignored);
    return nullptr;
  }
  for (ExMpConversionSlot& slot : context->conversionSlots) slot.inUse = 0;
  DWORD major = 0, minor = 0, build = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &ignored);
  // The flag belongs to the whole library, not to this context, and ExMpModClose does not reset
  // it.
  if (level == EXMP_PLATFORM_WIN95 || level == EXMP_PLATFORM_WIN98) mp12::setGdiSerialised();
  return context;
}

ZUN_EXPORT int ExMpModClose(EXMPTBL* context) {
  // Read out first, because the context is freed before the heap is destroyed.
  HANDLE heap = context->privateHeap;
  if (context->urlBinding) mp12::releaseBinding(context->urlBinding);
  if (context->fontTableHandle) ExMpMemSpdel(context->fontTableHandle);
  if (context->widthBufferHandle) ExMpMemSpdel(context->widthBufferHandle);
  ExMpUniInfoTblDel(static_cast<ExMpUniInfoHeader*>(context->widthInformationTable));
  // Frees the context itself, so whatever is reached through its fields has to be released above
  // this line.
  ExMpMemSpdel(context->blockHandle);
  DWORD ignored = 0;
  ExApi_HeapDestroy(heap, &ignored);
  return 0;
}

ZUN_EXPORT HMODULE ExMpModLoad(LPCSTR fileName, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  HMODULE module = LoadLibraryA(fileName);
  if (!module) *errorWord = GetLastError();
  return module;
}

// Windows counts the loads of a library, so each successful ExMpModLoad needs one call of this.
ZUN_EXPORT void ExMpModUnload(HMODULE module) {
  mp12::Lock1 lock;
  FreeLibrary(module);
}

ZUN_EXPORT FARPROC ExMpModGetAddress(HMODULE module, LPCSTR entryName, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  FARPROC address = GetProcAddress(module, entryName);
  if (!address) *errorWord = GetLastError();
  return address;
}

// Keeps the pointer, not a copy, so the options must outlive their use through the context. Call
// it before ExMpModSetWndHandle, which drops the window while no options are stored; null detaches
// them.
ZUN_EXPORT UraUrlOptions* ExMpModSetUrapara(EXMPTBL* context, UraUrlOptions* options) {
  context->urlOptions = options;
  return options;
}

ZUN_EXPORT UraUrlOptions* ExMpModGetUrapara(EXMPTBL* context) { return context->urlOptions; }

// Without a stored options block there is nowhere to write the window.
ZUN_EXPORT void ExMpModSetWndHandle(EXMPTBL* context, HWND window) {
  if (context->urlOptions) context->urlOptions->ProgressWindow = window;
}

ZUN_EXPORT BYTE ExMpModSetAPICode(EXMPTBL* context, BYTE apiCode) {
  context->apiCode = apiCode;
  return apiCode;
}

ZUN_EXPORT BYTE ExMpModGetAPICode(EXMPTBL* context) { return context->apiCode; }

ZUN_EXPORT void* ExMpModGetWorkBuff(EXMPTBL* context) { return context->workBuffer; }

// The print engine brackets media loading with these; nothing needs a lock.
ZUN_EXPORT void ExMpModMediaLock(EXMPTBL* /*context*/) {}
ZUN_EXPORT void ExMpModMediaUnlock(EXMPTBL* /*context*/) {}
