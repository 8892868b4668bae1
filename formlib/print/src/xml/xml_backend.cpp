// The XML back-end's device block, library binding, the lazy start of the
// document in read or write mode, the memory-block hand-over, the record
// calls, the information request and the close. Every library call holds
// the platform layer's lock 0.
#include "xml/xml_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kKindXmlLibrary = 36;

// The library's statuses and the engine's: first character in the high byte.
struct StatusRow {
  const char* first;
  const char* last;
  const char* code;
  WORD detail;
};
// Both ends of a row are inclusive and compared as two characters. Status "25" lies between "22"
// and "27" and gives code "22" with detail 0x0fb0; "34" lies between two rows, matches neither and
// gets the fallback of mpxml_MapStatus.
constexpr StatusRow kStatusMap[] = {
    {"08", "08", "08", 0x3fb0}, {"13", "13", "13", 0x3fb0}, {"15", "15", "9M", 0x0fb0}, {"22", "27", "22", 0x0fb0},
    {"28", "28", "32", 0x3fb0}, {"30", "33", "09", 0x0fb0}, {"37", "37", "09", 0x0fb0}, {"79", "80", "24", 0x0fb0},
};

// The detail goes in low byte first: 0x3fb0 is passed as 0xb0, then 0x3f.
constexpr DWORD xmlStatus(const char* code, WORD detail) {
  return MpStatusWord(code[0], code[1], BYTE(detail & 0xFF), BYTE(detail >> 8));
}

// Undoes the &x->head that mpxml_open hands out, so head has to stay the first member of DEVXML.
DEVXML* deviceOf(MpDeviceHead* block) { return reinterpret_cast<DEVXML*>(block); }

void fail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* routine, const char* callee) {
  mpStatus(s, xmlStatus(code, detail), LONG(error));
  MP_TRACE(s, routine, callee, error);
}

// A call the library refused: its status mapped, its two characters in the
// second status word, its detail code as the error word and its message
// in the trace.
void failLibrary(MpStatusContext* s, DEVXML* x, const char* routine, const char* callee) {
  // These fields belong to the latest library call, so this has to run before the call block is
  // cleared or used again.
  const DolpXmlCallBlock& c = x->call;
  // Status "08" becomes 0x3038, the first character in the high byte.
  const DWORD characters = (DWORD(BYTE(c.status[0])) << 8) | BYTE(c.status[1]);
  mpStatus(s, mpxml_MapStatus(c.status), c.detail, characters);
  // The precision bounds the read to the message array, so a message that fills it without a
  // terminator does not run on into the next field.
  std::snprintf(x->traceText, sizeof x->traceText, "%s: %.*s", callee, int(sizeof c.message),
                c.message[0] ? c.message : "-");
  MP_TRACE(s, routine, x->traceText, DWORD(c.detail));
}

template <typename F>
void bind(HMODULE module, const char* name, F* entry) {
  // The lookup error is dropped; callers test the entry for null instead, since one of the entries
  // is optional.
  DWORD error = 0;
  *entry = reinterpret_cast<F>(reinterpret_cast<void*>(ExMpModGetAddress(module, name, &error)));
}

// Calls into the library hold lock 0 of the platform layer.
template <typename F>
auto locked(F&& call) {
  // The result is held in a local so that the lock is released before the caller looks at it. The
  // callable has to return a value.
  ExMpModLockThread(0);
  auto result = call();
  ExMpModUnlockThread(0);
  return result;
}

// The library may answer a full path; the name with its extension stays.
// The library answers the same name after every record: its bare form is
// kept.
void keepBareName(DEVXML* x) {
  // The buffer was filled by the library, so its end is terminated before any string function
  // reads it.
  x->fileName[sizeof x->fileName - 1] = 0;
  if (!x->fileName[0]) return;
  // The split is done only when the name differs from the last one. A path ending in a.xml is
  // split into "a" and "xml" and rejoined as "a.xml"; the same path after the next record takes
  // the stored bare form directly.
  if (std::strcmp(x->fileName, x->lastPath) != 0) {
    char name[DOLPXML_FILE_NAME_SIZE] = "";
    char extension[DOLPXML_FILE_NAME_SIZE] = "";
    ExMpFilSplitPath(x->fileName, nullptr, name, extension, 1);
    std::string bare = name;
    if (extension[0]) bare += std::string(".") + extension;
    // The whole arrays are copied here and below, so lastPath may not be larger than fileName, nor
    // lastBare smaller.
    std::memcpy(x->lastPath, x->fileName, sizeof x->lastPath);
    std::memset(x->lastBare, 0, sizeof x->lastBare);
    std::memcpy(x->lastBare, bare.data(), std::min(bare.size(), sizeof x->lastBare - 1));
  }
  std::memcpy(x->fileName, x->lastBare, sizeof x->fileName);
}

// Block 2's buffers, set again before every call that fills them.
void pointBuffers(DITBL* d, DEVXML* x) {
  // The call block holds pointers into both DITBL and DEVXML, and mpxml_EndXml clears it. The
  // record length and value field are taken from the DITBL afresh, so a change between two records
  // reaches the library.
  DolpXmlCallBlock& c = x->call;
  c.record = reinterpret_cast<const DolpXmlRecordHead*>(&d->xml);
  c.valueField = d->xml.value;
  c.fileNameBuffer = x->fileName;
  c.fileNameSize = sizeof x->fileName;
  c.valueBuffer = x->value;
  c.valueSize = sizeof x->value;
  c.recordSize = d->xml.recordLength;
}

}  // namespace

// pointBuffers passes the MpXmlInfo itself as a DolpXmlRecordHead. Moving or resizing formName
// would make the library read other fields as the name.
static_assert(offsetof(MpXmlInfo, formName) == 0, "the library reads the form name first");
static_assert(sizeof(DolpXmlRecordHead) == sizeof(MpXmlInfo::formName));

DWORD mpxml_MapStatus(const char status[2]) {
  for (const StatusRow& row : kStatusMap) {
    const bool atLeast = status[0] > row.first[0] || (status[0] == row.first[0] && status[1] >= row.first[1]);
    const bool atMost = status[0] < row.last[0] || (status[0] == row.last[0] && status[1] <= row.last[1]);
    if (atLeast && atMost) return xmlStatus(row.code, row.detail);
  }
  // An unlisted status shares "9M" with status "15"; the detail 0x0fb2 instead of 0x0fb0 tells
  // them apart.
  return xmlStatus("9M", 0x0fb2);
}

DEVXML* mpxml_GetSpace(MpStatusContext* s, DITBL* d) {
  ExMpSubArea list[] = {{nullptr, sizeof(DEVXML)}, {nullptr, EXMP_SUBAREA_END}};
  DWORD error = 0;
  void* handle = ExMpMemHpSpget(d->module, list, &error);
  if (!handle) {
    fail(s, "21", 0x0f10, error, "mpxml_GetSpace", "ExMpMemHpSpget");
    return nullptr;
  }
  auto* x = static_cast<DEVXML*>(list[0].address);
  // Later code relies on the zeros: a null document means not started, a null library means
  // nothing to unload, and capabilities of 0 mean no optional feature.
  std::memset(x, 0, sizeof *x);
  std::memcpy(x->head.tag, "DEVXML", 7);
  // The handle is kept inside the block it belongs to, so it can only be stored after the
  // clearing.
  x->blockHandle = handle;
  x->module = d->module;
  return x;
}

void mpxml_FreeSpace(DEVXML* x) {
  // The library goes first, while its handle can still be read from the block. Neither x nor its
  // entry pointers may be used afterwards.
  if (x->library) ExMpModUnload(x->library);
  x->library = nullptr;
  ExMpMemHpSpdel(x->module, x->blockHandle);
}

int mpxml_LoadXmlLib(MpStatusContext* s, DITBL* d, DEVXML* x) {
  DWORD error = 0;
  const char* name = ExMpModGetName(d->module, kKindXmlLibrary);
  // A missing or empty configured name ends in the same "9H" as a failed load, with error 0.
  x->library = name && *name ? ExMpModLoad(name, &error) : nullptr;
  if (x->library) return 0;
  fail(s, "9H", 0x0f10, error, "mpxml_LoadXmlLib", "ExMpModLoad");
  return -1;
}

int mpxml_GetXmlAdr(MpStatusContext* s, DITBL* d, DEVXML* x) {
  XmlEntries& e = x->entries;
  bind(x->library, "DolpXmlOpen", &e.open);
  bind(x->library, "DolpXmlRead", &e.read);
  bind(x->library, "DolpXmlWrite", &e.write);
  bind(x->library, "DolpXmlClose", &e.close);
  if (!e.open || !e.read || !e.write || !e.close) {
    fail(s, "9H", 0x0f11, 0, "mpxml_GetXmlAdr", "ExMpModGetAddress");
    return -1;
  }
  // A library without this entry is accepted unless unicodeCheck is 1; its capabilities then stay
  // 0 and mpxml_FillRequest leaves the optional settings out.
  bind(x->library, "DolpXmlVersion", &e.version);
  const bool unicodeRequired = d->xml.unicodeCheck == 1;
  if (!e.version) {
    if (!unicodeRequired) return 0;
    fail(s, "9P", 0x0f10, 0, "mpxml_GetXmlAdr", "DolpXmlVersion");
    return -1;
  }
  x->capabilities = locked([&] { return e.version(); });
  if (unicodeRequired && !(x->capabilities & DOLPXML_CAP_UNICODE)) {
    fail(s, "9P", 0x0f11, x->capabilities, "mpxml_GetXmlAdr", "DolpXmlVersion");
    return -1;
  }
  return 0;
}

int mpxml_LoadXml(MpStatusContext* s, DITBL* d, DEVXML* x) {
  if (mpxml_LoadXmlLib(s, d, x) < 0 || mpxml_GetXmlAdr(s, d, x) < 0) return -1;
  return 0;
}

void mpxml_FillRequest(const MpXmlInfo& info, DEVXML* x) {
  DolpXmlOpenRequest& r = x->request;
  // The request keeps a pointer, not the text, so the name has to remain valid until the document
  // is opened.
  r.fileName = info.fileName;
  // The copy starts at the second settings byte; the first is not passed on.
  std::memcpy(r.settings, info.settings + 1, sizeof r.settings);
  r.codeKind = info.recordCodeKind;
  std::memcpy(r.moreSettings, info.moreSettings, sizeof r.moreSettings);
  r.lastSetting = info.memoryMode;
  r.workArea = info.workBuffer;
  r.nameText = info.writerName;
  std::memcpy(r.flags, info.flagBytes, sizeof r.flags);
  r.secondMode = info.modeBytes[1];
  const BYTE version = info.versionSetting;
  // With the capability, settings 1 to 3 pass through and others become 0. Without it only 1
  // survives: a setting of 2 is sent as 2 in the first case and as 0 in the second.
  if (x->capabilities & DOLPXML_CAP_VERSION_MODE)
    r.versionMode = version >= 1 && version <= 3 ? version : 0;
  else
    r.versionMode = version == 1 ? 1 : 0;
  r.optionChars = info.optionCharacters;
  r.optionByte = info.optionByte;
  r.firstMode = info.modeBytes[0];
  std::memcpy(r.details, info.detailBytes, sizeof r.details);
  r.unicodeCheck = info.unicodeCheck;
  if (x->capabilities & DOLPXML_CAP_OPTION37) r.option37 = info.options[3] == 1 ? 1 : 0;
  if (x->capabilities & DOLPXML_CAP_OPTION38) {
    const BYTE third = info.options[2];
    // The option is renumbered: 2 gives 0, 3 gives 1, 4 gives 3, and any other value, 0 included,
    // gives 2.
    r.option38 = third == 2 ? 0 : third == 3 ? 1 : third == 4 ? 3 : 2;
  }
  r.option39 = info.options[1];
  x->call.fileNameSize = sizeof x->fileName;
  x->call.valueSize = sizeof x->value;
}

// Only prepares the block, the library and the request; the document itself waits for the first
// read, write or information request. The request is filled after loading because it depends on
// the capabilities.
MpDeviceHead* mpxml_open(MpStatusContext* s, DITBL* d) {
  DEVXML* x = mpxml_GetSpace(s, d);
  if (!x) return nullptr;
  if (mpxml_LoadXml(s, d, x) < 0) {
    MP_TRACE(s, "mpxml_open", "mpxml_LoadXml", 0);
    mpxml_FreeSpace(x);
    return nullptr;
  }
  mpxml_FillRequest(d->xml, x);
  return &x->head;
}

int mpxml_start(MpStatusContext* s, DITBL* d, DEVXML* x) {
  MpXmlInfo& info = d->xml;
  // A document needs a source: either a memory block with a size or a file name.
  if (x->call.memorySize == 0 && !info.fileName[0]) {
    fail(s, "CC", 0x3fb0, 0, "mpxml_start", nullptr);
    return -1;
  }
  // Mode and memory mode are taken again here because they can be set after mpxml_open filled the
  // request; prepare sets the mode just before this call.
  x->request.mode = info.mode;
  x->request.lastSetting = info.memoryMode;
  pointBuffers(d, x);
  x->document = locked([&] { return x->entries.open(&x->request, &x->call); });
  if (!x->document) {
    failLibrary(s, x, "mpxml_start", "DolpXmlOpen");
    return -1;
  }
  keepBareName(x);
  info.started = 1;
  return 0;
}

int mpxml_start2(MpStatusContext* s, DITBL* d, DEVXML* x) {
  pointBuffers(d, x);
  // The flag turns this one read into the hand-over of the new memory block to the open document.
  // It is reset before the result is tested, so that after a failure too the next read is a normal
  // record read.
  x->call.handOver = 1;
  const int result = locked([&] { return x->entries.read(x->document, &x->call, d->xml.record); });
  x->call.handOver = 0;
  if (result == 1) return 0;
  failLibrary(s, x, "mpxml_start2", "DolpXmlRead");
  return -1;
}

int mpxml_setmem(MpStatusContext* s, DITBL* d, DEVXML* x) {
  MpXmlInfo& info = d->xml;
  x->call.memorySize = info.memorySize;
  x->call.memory = info.memory;
  // Cleared at once, so that one supplied block is taken only once.
  info.memorySupplied = 0;
  if (!x->document) {
    // A document started from memory is opened without a file name.
    x->request.fileName = nullptr;
    return mpxml_start(s, d, x);
  }
  return mpxml_start2(s, d, x);
}

namespace {

// Steps 1 and 2 of a read, a write and the information request: a memory
// block just supplied is taken, or the document is started.
int prepare(MpStatusContext* s, DITBL* d, DEVXML* x, BYTE mode, const char* routine) {
  // The mode reaches the library only when the document is opened. Once one is open, a call of the
  // other direction goes on with the same document.
  MpXmlInfo& info = d->xml;
  int result = 0;
  if (info.memorySupplied) {
    info.mode = mode;
    result = mpxml_setmem(s, d, x);
  } else if (!x->document) {
    info.mode = mode;
    result = mpxml_start(s, d, x);
  }
  if (result < 0) MP_TRACE(s, routine, info.memorySupplied ? "mpxml_setmem" : "mpxml_start", 0);
  return result;
}

int transfer(MpStatusContext* s, DITBL* d, MpDeviceHead* block, bool write) {
  DEVXML* x = deviceOf(block);
  const char* routine = write ? "mpxml_write" : "mpxml_read";
  if (prepare(s, d, x, write ? DOLPXML_MODE_WRITE : DOLPXML_MODE_READ, routine) < 0) return -1;
  pointBuffers(d, x);
  void* record = d->xml.record;
  const int result = locked([&] {
    return write ? x->entries.write(x->document, &x->call, record) : x->entries.read(x->document, &x->call, record);
  });
  // The library's read, write and close answer 1 for success; every other value is handled as a
  // refusal.
  if (result != 1) {
    failLibrary(s, x, routine, write ? "DolpXmlWrite" : "DolpXmlRead");
    return -1;
  }
  keepBareName(x);
  return 0;
}

void copyText(char* destination, const char* source, size_t size) {
  // A null destination means the caller does not want that text. Otherwise the full size is
  // copied, whatever the text length, so the destination has to be that large.
  if (!destination) return;
  std::memcpy(destination, source, size);
}

}  // namespace

int mpxml_read(MpStatusContext* s, DITBL* d, MpDeviceHead* block) { return transfer(s, d, block, false); }

int mpxml_write(MpStatusContext* s, DITBL* d, MpDeviceHead* block) { return transfer(s, d, block, true); }

int mpxml_getinf(MpStatusContext* s, DITBL* d, MpDeviceHead* block) {
  DEVXML* x = deviceOf(block);
  // Transfers no record of its own: it returns the name, value and result left by the latest
  // library call, or by the open if this request started the document.
  if (prepare(s, d, x, DOLPXML_MODE_READ, "mpxml_getinf") < 0) return -1;
  MpXmlInfo& info = d->xml;
  copyText(info.fileNameOut, x->fileName, sizeof x->fileName);
  copyText(info.valueOut, x->value, sizeof x->value);
  if (info.resultOut) *info.resultOut = x->call.result;
  return 0;
}

int mpxml_EndXml(MpStatusContext* s, DITBL*, DEVXML* x) {
  if (!x->document) return 0;
  // Wipes the buffers and status of the last record, so a close failure reports only what the
  // close itself set.
  std::memset(&x->call, 0, sizeof x->call);
  const DolpXmlHandle document = x->document;
  // The handle is dropped before the call, so a refused close is not tried a second time.
  x->document = 0;
  const int result = locked([&] { return x->entries.close(document, &x->call); });
  if (result == 1) return 0;
  failLibrary(s, x, "mpxml_EndXml", "DolpXmlClose");
  return -1;
}

// Every step runs; the first failure's status stays.
int mpxml_close(MpStatusContext* s, DITBL* d, MpDeviceHead* block) {
  DEVXML* x = deviceOf(block);
  if (!x) return 0;
  const int ended = mpxml_EndXml(s, d, x);
  // The block is released even when the library refused the close, so the caller may not use it
  // again after either result.
  mpxml_FreeSpace(x);
  d->xml.started = 0;
  if (ended < 0) {
    MP_TRACE(s, "mpxml_close", "mpxml_EndXml", 0);
    return -1;
  }
  return 0;
}

const MpXmlRoutines* mpXmlRoutines() {
  static const MpXmlRoutines routines = {mpxml_open, mpxml_close, mpxml_read, mpxml_write, mpxml_getinf};
  return &routines;
}
