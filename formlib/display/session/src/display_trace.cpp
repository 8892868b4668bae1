// The display trace: a log of fixed 32-byte records in a ring addressed by a
// 16-bit counter after a 16-byte header, side files for record data and
// window-information blocks, copies of the traced window-information files
// and a listing of the engine's install folder. Every writer is a silent
// no-op while the trace is off, and a failed write never fails a request.
// Addresses in 32-bit record fields are written as their low 32 bits.
#include "display_trace.h"

#include <cstring>
#include <string>

#include "display_api.h"
#include "window_form.h"
#include "window_info.h"

namespace {

// Header layout: bytes 0-1 hold the number of the next record, byte 2 the level, bytes 4-5 the
// mask, and bytes 8-15 the two halves of the file version. Record n starts at 16 + 32 * n.
constexpr size_t kHeaderSize = 16;
constexpr size_t kRecordSize = 32;
// A record's 32 bytes less its 4-byte tag.
constexpr size_t kTextPerRecord = 28;
constexpr size_t kFolderLimit = 115;
constexpr char kDefaultFolder[] = "C:\\DOLMRACE.LOG";

// The level doubles as the on/off switch that on() tests. Level and mask have no initializer here:
// they start as zero because trace() keeps the object in static storage, and TraceState{} zeroes
// them again on a failed open.
struct TraceState {
  BYTE level;  // 0 off, 1 the log stays open, 2 opened for each record
  WORD mask;   // MD_TRACE_MASK_*
  HANDLE log = INVALID_HANDLE_VALUE;
  std::string folder, logPath, recordPath, envPath;
};

TraceState& trace() {
  static TraceState state;
  return state;
}

bool on() { return trace().level != 0; }

// The handle is reset to invalid, so a second call does nothing and the next record reopens the
// log through openLog.
void closeLog() {
  TraceState& t = trace();
  if (t.log != INVALID_HANDLE_VALUE) CloseHandle(t.log);
  t.log = INVALID_HANDLE_VALUE;
}

bool openLog() {
  TraceState& t = trace();
  if (t.log != INVALID_HANDLE_VALUE) return true;
  // OPEN_EXISTING keeps the header and its counter, so records go on where they stopped. A log
  // removed in the meantime is not created again; the write then fails. Share mode 0 keeps others
  // from opening the file while the handle is held.
  t.log = CreateFileA(t.logPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  return t.log != INVALID_HANDLE_VALUE;
}

// Succeeds only when the full size was read; a short read counts as a failure. Offsets stay far
// below the signed 32-bit limit: the last record, number 65535, starts at 2097136.
bool readAt(DWORD at, void* data, DWORD size) {
  DWORD done = 0;
  return SetFilePointer(trace().log, static_cast<LONG>(at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         ReadFile(trace().log, data, size, &done, nullptr) && done == size;
}

bool writeAt(DWORD at, const void* data, DWORD size) {
  DWORD done = 0;
  return SetFilePointer(trace().log, static_cast<LONG>(at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteFile(trace().log, data, size, &done, nullptr) && done == size;
}

void putDword(BYTE* record, size_t at, DWORD value) { std::memcpy(record + at, &value, 4); }
void putWord(BYTE* record, size_t at, WORD value) { std::memcpy(record + at, &value, 2); }
void putAddress(BYTE* record, size_t at, const void* address) {
  putDword(record, at, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(address)));
}

// The bytes start as zero, so a field that a trace function does not fill reads as zero in the
// log. The tag fills bytes 0-3 without its terminator.
struct Record {
  BYTE bytes[kRecordSize] = {};
  explicit Record(const char tag[5]) { std::memcpy(bytes, tag, 4); }
};

// The result of the write is dropped here, which keeps a failing log from reaching the request
// being traced.
void write(const Record& r) {
  if (on()) MdfTraceWrite(r.bytes);
}

bool createEmpty(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Appends data to a side file; the byte count, or -1.
LONG append(const std::string& path, const void* data, DWORD size) {
  if (path.empty()) return -1;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD done = 0;
  // The seek to the end comes before each write because the file is opened anew for every append
  // and would otherwise be overwritten from its start.
  const bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                  WriteFile(file, data, size, &done, nullptr) && done == size;
  CloseHandle(file);
  return ok ? static_cast<LONG>(size) : -1;
}

// The data go to the side file first and the log record follows only if that worked, so the log
// never announces a block that was not stored. The target number at byte 4 tells the side file: 1
// for the record file, 2 for the window-information file.
void appendRecord(const char tag[5], const std::string& path, const void* data, DWORD size, DWORD target) {
  if (append(path, data, size) < 0) return;
  Record r(tag);
  putDword(r.bytes, 4, target);
  putDword(r.bytes, 8, size);
  write(r);
}

// Returns the index where the file name starts, just after the last separator: 5 for "C:\a\b.txt",
// 0 for a name without a folder.
size_t nameEnd(const char* name) {
  size_t start = 0;
  for (size_t i = 0; name[i]; ++i) {
    if (name[i] == '/' || name[i] == ':' || name[i] == '\\') start = i + 1;
  }
  return start;
}

// The text of a file with every URAPASSWORD!!! value shown as "****".
std::string withoutPasswords(const std::string& text) {
  static constexpr char kKeyword[] = "URAPASSWORD!!!";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The line keeps its newline, so unchanged lines are copied byte for byte; a last line without
    // one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    size_t lead = line.find_first_not_of(" \t");
    // The keyword counts only as the first text of a line after blanks and tabs, and in exactly
    // this case.
    if (lead != std::string::npos && line.compare(lead, sizeof kKeyword - 1, kKeyword) == 0) {
      const size_t value = line.find_first_not_of(" \t", lead + sizeof kKeyword - 1);
      // With no value found, the search starts at the line's end and yields npos, and the test
      // below then leaves the line as it is.
      const size_t stop = line.find_first_of("\r\n", value == std::string::npos ? line.size() : value);
      if (value != std::string::npos && value < line.size() && line[value] != '\r' && line[value] != '\n') {
        // All text from the value to the line end is replaced and the line ending kept: a value
        // "abc" followed by CR LF becomes "****" and CR LF. The fixed four stars do not show the
        // value's length.
        line = line.substr(0, value) + "****" + (stop == std::string::npos ? "" : line.substr(stop));
      }
    }
    out += line;
    at = end;
  }
  return out;
}

}  // namespace

// Writes one record at the place the file's own counter names, then advances the counter. The
// counter is read from the file each time, so it survives closing and reopening the log.
LONG MdfTraceWrite(const BYTE record[32]) {
  TraceState& t = trace();
  if (!on() || t.logPath.empty()) return -1;
  if (!openLog()) return -1;
  BYTE header[kHeaderSize];
  bool ok = readAt(0, header, sizeof header);
  if (ok) {
    WORD next;
    std::memcpy(&next, header, 2);
    // With next = 3 the record goes to 16 + 32 * 3 = 112.
    ok = writeAt(static_cast<DWORD>(kHeaderSize + kRecordSize * next), record, kRecordSize);
    // The WORD wraps from 65535 to 0, so the following record overwrites the oldest one right
    // after the header; this makes the log a ring.
    next = static_cast<WORD>(next + 1);
    std::memcpy(header, &next, 2);
    // The counter is stored after the record. If the record's write fails, the counter stays and
    // the next record takes the same place.
    ok = ok && writeAt(0, header, sizeof header);
  }
  // With no session open, the log is closed after each record even at level 1, so no handle stays
  // open when no later session close would release it.
  if (!ok || t.level == 2 || MdfApi().openSessions == 0) closeLog();
  return ok ? 0 : -1;
}

// Returns 0 also when nothing is to be done: the trace is already on, or the mode is neither '1'
// nor '2'. A later session therefore cannot change the folder, level or mask of a running trace.
// Returns -1 when the folder name is too long or a file cannot be created or written.
LONG MdfTraceOpen(const MdWindowInfo* info) {
  TraceState& t = trace();
  if (on() || (info->traceMode != '1' && info->traceMode != '2')) return 0;
  const char* named = info->texts[MD_TX_TRACEFILE] ? MdfWindowInfoText(info, info->texts[MD_TX_TRACEFILE]) : nullptr;
  if (named && std::strlen(named) > kFolderLimit) return -1;
  const std::string folder = named && named[0] ? named : kDefaultFolder;
  // The result is not looked at, since the folder may exist already; creating the log below shows
  // whether it can be used.
  MdwCreateDirectory(folder.c_str());
  const std::string logPath = folder + "\\DOLMRACE.LOG";
  // CREATE_ALWAYS empties a log left by an earlier trace.
  HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (log == INVALID_HANDLE_VALUE) return -1;
  const BYTE level = static_cast<BYTE>(info->traceMode - '0');
  WORD mask = 0;
  if (info->traceControl & MD_TRACE_B) mask |= MD_TRACE_MASK_B;
  if (info->traceControl & MD_TRACE_C) mask |= MD_TRACE_MASK_C;
  if (info->traceControl & MD_TRACE_K) mask |= MD_TRACE_MASK_K;
  if (info->traceControl & MD_TRACE_M) mask |= MD_TRACE_MASK_M;
  if (info->traceControl & MD_TRACE_T) mask |= MD_TRACE_MASK_T;
  // The zeroed header also sets the record counter to 0.
  BYTE header[kHeaderSize] = {};
  header[2] = level;
  std::memcpy(header + 4, &mask, 2);
  DWORD most = 0, least = 0;
  MdwGetFileVersion(&most, &least);
  std::memcpy(header + 8, &most, 4);
  std::memcpy(header + 12, &least, 4);
  DWORD done = 0;
  if (!WriteFile(log, header, sizeof header, &done, nullptr) || done != sizeof header) {
    CloseHandle(log);
    return -1;
  }
  // The paths and the handle are set while the level is still 0, so the trace counts as off until
  // both side files exist.
  t.folder = folder;
  t.logPath = logPath;
  t.recordPath = folder + "\\DOLMRACE.REC";
  t.envPath = folder + "\\DOLMRACE.ENV";
  t.log = log;
  if (!createEmpty(t.recordPath) || !createEmpty(t.envPath)) {
    // The log must be closed before the state is reset, because the reset overwrites the handle
    // without closing it.
    closeLog();
    t = TraceState{};
    return -1;
  }
  t.level = level;
  t.mask = mask;
  if (level == 2) closeLog();
  return 0;
}

bool MdfTraceIsOn() { return on(); }
WORD MdfTraceMask() { return trace().mask; }

// Closes the file but leaves the trace on: level and paths stay, and the next record reopens the
// log.
void MdfTraceCloseIfIdle() {
  if (on() && MdfApi().openSessions == 0) closeLog();
}

// Splits a text over as many records as it needs. A "MEDL" text of 60 characters gives "MEDL" with
// 28, "M---" with 28 and "M---" with 4, the rest of the last one zero. An empty text writes no
// record.
void MdfTraceText(const char tag[5], const char* text, size_t length) {
  if (!on()) return;
  // The tag's record, then continuation records named by its first letter.
  for (size_t at = 0; at < length; at += kTextPerRecord) {
    Record r(at == 0 ? tag : "----");
    r.bytes[0] = static_cast<BYTE>(tag[0]);
    std::memcpy(r.bytes + 4, text + at, length - at < kTextPerRecord ? length - at : kTextPerRecord);
    write(r);
  }
}

void MdfTraceRequest(int kind, const WCT* session, const MpFeedbackArea* feedback) {
  if (!on()) return;
  static const char* const kTags[] = {"", "CLOS", "READ", "WRIT", "CANR"};
  // Guards the index into kTags; the kinds are those the request exports pass: 1 close, 2 read, 3
  // write, 4 cancel.
  if (kind < 1 || kind > 4) return;
  Record r(kTags[kind]);
  putAddress(r.bytes, 4, session);
  if (kind == 4) {
    r.bytes[8] = static_cast<BYTE>(feedback->cancelKeyNumber);
    putDword(r.bytes, 12, feedback->callerWord);
  } else if (kind != 1) {
    std::memcpy(r.bytes + 8, feedback->recordKind, 2);
    r.bytes[10] = static_cast<BYTE>(feedback->partitionNumber);
    r.bytes[11] = static_cast<BYTE>(feedback->scope);
    putDword(r.bytes, 12, feedback->callerWord);
    std::memcpy(r.bytes + 16, feedback->formName, 8);
    // For the record kinds "PF" and "PN" bytes 24-27 take the 4-byte verb; for others bytes 24-29
    // take the 6-byte record name. A reader of the log has to check bytes 8-9 first.
    const bool keys =
        std::memcmp(feedback->recordKind, "PF", 2) == 0 || std::memcmp(feedback->recordKind, "PN", 2) == 0;
    if (keys) {
      std::memcpy(r.bytes + 24, feedback->verb, 4);
    } else {
      std::memcpy(r.bytes + 24, feedback->recordName, 6);
    }
    putWord(r.bytes, 30, feedback->fieldNumber);
  }
  write(r);
  // The fixed record has room for just 8 bytes of form name, so a name given by pointer follows in
  // text records of its own.
  if ((kind == 2 || kind == 3)) {
    if (const char* name = feedback->formNamePointer) MdfTraceFormName(name);
  }
}

void MdfTraceCursor(const PCT* partition) {
  if (!on() || !partition) return;
  Record r("CURF");
  const MdWindowForm* wf = MdfWindowFormOf(partition);
  // currentElement counts from 1, with 0 for no current field. Without a usable field bytes 4-11
  // stay zero and the record is still written.
  if (partition->currentElement && wf && partition->currentElement <= wf->elements) {
    const WORD element = static_cast<WORD>(partition->currentElement - 1);
    // The field's position: its first line and column and its cells.
    const MdItt2Element* e = MdfWindowItem2(partition, element);
    putWord(r.bytes, 4, e->row);
    putWord(r.bytes, 6, e->column);
    putWord(r.bytes, 8, e->cells);
    // Forms addressed by group name also give the field's number.
    if (partition->form && (partition->form->flags & MD_MEDT_SECOND_KIND) && partition->form->fitElements)
      putWord(r.bytes, 10, partition->form->fitElements[MdfWindowItem(partition, element)->it_fitno].fie_itno);
  }
  // The first form line the window shows (its scroll origin, counted from
  // 1), and the input mode the field rule gave (1 numeric, 2 half-width,
  // 4 full-width, 0 replace).
  putWord(r.bytes, 12, partition->originLine ? partition->originLine : WORD{1});
  r.bytes[14] = partition->inputModeState;
  write(r);
}

void MdfTraceFormName(const char* name) {
  if (on() && name) MdfTraceText("MEDL", name, std::strlen(name));
}

// The kind decides what sessionOrOpen points to: the open area for kind 0, the session for 2 to 4.
// Passing the wrong one would misread memory.
void MdfTraceReturn(int kind, LONG_PTR result, const void* sessionOrOpen, const MpFeedbackArea* feedback) {
  if (!on()) return;
  static const char* const kTags[] = {"OPEN", "", "R---", "W---", "C---"};
  // Record copies four bytes of its tag, so the one-byte "" of slot 1 must not reach it; four zero
  // bytes are used for kind 1 and for kinds out of range.
  Record r(kind >= 0 && kind <= 4 && kind != 1 ? kTags[kind] : "\0\0\0\0");
  if (kind == 0) {
    const auto* open = static_cast<const DoldOpenArea*>(sessionOrOpen);
    r.bytes[4] = open->codeType;
    r.bytes[5] = open->codeOption;
  } else if (kind >= 2 && kind <= 4) {
    putAddress(r.bytes, 4, sessionOrOpen);
    if (kind != 4) {
      std::memcpy(r.bytes + 8, feedback->recordKind, 2);
      r.bytes[10] = static_cast<BYTE>(feedback->partitionNumber);
      r.bytes[11] = static_cast<BYTE>(feedback->scope);
    }
    putDword(r.bytes, 12, feedback->callerWord);
  }
  if (kind == 0 || (kind >= 2 && kind <= 4)) {
    // The open's result may be pointer-sized; its low 32 bits are kept.
    putDword(r.bytes, 16, static_cast<DWORD>(result));
    std::memcpy(r.bytes + 20, feedback->returnCode, 2);
  }
  write(r);
}

void MdfTraceMessage(int kind, HWND window, const MdRequestNode* node) {
  if (!on()) return;
  Record r(kind == MD_TRACE_POST ? "POST" : "SEND");
  putAddress(r.bytes, 4, window);
  // The node's kind tells which part of it is filled: a completion is logged by its session, a
  // request or event by the first four bytes of its key.
  if (node->kind == MD_NODE_COMPLETION) {
    putAddress(r.bytes, 8, node->completion.session);
  } else {
    std::memcpy(r.bytes + 8, &node->body.key, 4);
  }
  write(r);
}

void MdfTraceJudge(HWND, const DoldCompletion* completion) {
  if (!on()) return;
  Record r("JUDG");
  putAddress(r.bytes, 4, completion->session);
  putWord(r.bytes, 8, completion->kind);
  putDword(r.bytes, 12, completion->callerWord);
  // A completion without a feedback area leaves bytes 16-25 zero.
  if (const MpFeedbackArea* f = completion->feedbackArea) {
    std::memcpy(r.bytes + 16, f->keyName, 4);
    std::memcpy(r.bytes + 20, f->returnCode, 2);
    std::memcpy(r.bytes + 22, f->keyBytes, 2);
    putWord(r.bytes, 24, f->keyValue);
  }
  write(r);
}

void MdfTraceLoop() {
  if (on() && (trace().mask & MD_TRACE_MASK_C)) write(Record("LOOP"));
}

void MdfTraceReturnCode(const char* code, int site) {
  if (!on()) return;
  Record r("RTNC");
  std::memcpy(r.bytes + 4, code, 2);
  putDword(r.bytes, 8, static_cast<DWORD>(site));
  write(r);
}

void MdfTraceRecordData(const void* data, DWORD length) {
  if (on()) appendRecord("RECD", trace().recordPath, data, length, 1);
}

void MdfTraceWindowInfo(const MdWindowInfo* block) {
  if (!on()) return;
  // The fixed part's pointer fields are written as zero; the key table
  // follows as its own record.
  std::string copy(reinterpret_cast<const char*>(block), MdfWindowInfoLength(block));
  // The cast points into the copy, so clearing the pointer fields leaves the session's live block
  // untouched.
  auto* fixed = reinterpret_cast<MdWindowInfo*>(copy.data());
  fixed->keyTable = nullptr;
  fixed->ddeDefinitions = MdListHead{};
  fixed->colourDefinitions = MdListHead{};
  fixed->urlAccess = nullptr;
  appendRecord("ENVI", trace().envPath, copy.data(), static_cast<DWORD>(copy.size()), 2);
  // The table's address was cleared in the copy, so its contents are stored as a separate block of
  // fixed size.
  if (block->keyTable) appendRecord("ENVK", trace().envPath, block->keyTable, MD_KEY_TABLE_SIZE, 2);
}

void MdfTraceWindowInfoFile(const char* name) {
  if (on() && name) MdfTraceText("DSPF", name, std::strlen(name));
}

void MdfTraceFile(const char* name) {
  if (!on() || !name) return;
  // The name is logged first, so it appears even when the copy below is not made.
  MdfTraceText("FILE", name, std::strlen(name));
  const TraceState& t = trace();
  if (t.folder.empty()) return;
  const std::string target = t.folder + "\\" + (name + nameEnd(name));
  if (target.size() > MAX_PATH) return;
  std::string text;
  if (MdfReadWholeFile(name, nullptr, text, nullptr) != 0) return;
  // One closing 0x1A, the old end-of-file mark, is dropped from the copy.
  if (!text.empty() && text.back() == '\x1a') text.pop_back();
  // CREATE_NEW fails if the name exists: the first copy of a file stays, and later calls for the
  // same name end here.
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string safe = withoutPasswords(text);
  DWORD done = 0;
  WriteFile(file, safe.data(), static_cast<DWORD>(safe.size()), &done, nullptr);
  CloseHandle(file);
}

void MdfTraceInstallInfo() {
  const TraceState& t = trace();
  if (!on() || t.folder.empty()) return;
  char module[MAX_PATH] = {};
  const DWORD n = MdwGetModulePath(module, sizeof module);
  std::string folder(module, n);
  const size_t slash = folder.find_last_of('\\');
  // Cuts the module's file name and the backslash before it: "C:\Dolm\x.dll" gives "C:\Dolm".
  if (slash != std::string::npos) folder.resize(slash);
  const std::string listing = t.folder + "\\dolmrace.ins";
  // The dump holds pointers into listing and folder, so both strings must outlive the call below.
  const MdDirectoryDump dump{listing.c_str(), folder.c_str(), "Dolm install directory"};
  MdwWriteDirectoryDump(&dump);
}

namespace {

constexpr BYTE kEventClass = 4;
constexpr WORD kKeyEvent = 1, kMouseEvent = 112, kTimerEvent = 176;
constexpr BYTE kTextInput = 2;
constexpr BYTE kMouseMoveBit = 0x08;

// The request class selects which part of the body is valid: the event fields for this class, the
// request fields for the others.
bool isEvent(const MdRequestNode* node) { return node->body.key.requestClass == kEventClass; }

// Bytes 8..31: the node's body from its key as the 32-bit layout holds it
// (addresses as their low 32 bits).
void putBody(BYTE* r, const MdRequestNode* node, bool hideText) {
  // Fills the 24 bytes after the tag and the value: the key in bytes 8-15, then either the event
  // or four addresses in bytes 16-31.
  const MdRequestKey& key = node->body.key;
  std::memcpy(r + 8, &key.requestClass, 1);
  std::memcpy(r + 9, &key.routing, 1);
  putWord(r, 10, key.eventCode);
  putDword(r, 12, key.optionBits);
  if (isEvent(node)) {
    const MdEventFields& e = node->body.event;
    putWord(r, 16, e.eventWord);
    r[18] = e.detail;
    r[19] = e.held;
    putWord(r, 20, e.length);
    putWord(r, 22, e.modifiers);
    // A key's character typed into a hidden field is written as a blank.
    const bool hidden = hideText && key.eventCode == kKeyEvent;
    putDword(r, 24, hidden ? DWORD{' '} : static_cast<DWORD>(e.x));
    putDword(r, 28, static_cast<DWORD>(e.y));
  } else {
    const MdRequestFields& q = node->body.request;
    putAddress(r, 16, q.feedbackArea);
    putAddress(r, 20, q.recordArea);
    putAddress(r, 24, q.notifyWindow);
    putAddress(r, 28, q.boundObject);
  }
}

void writeDispatch(const char tag[5], LONG value, const MdRequestNode* node, bool hideText) {
  Record r(tag);
  putDword(r.bytes, 4, static_cast<DWORD>(value));
  putBody(r.bytes, node, hideText);
  write(r);
}

// The text of a text-input event: its characters (count times the
// character size in the class byte), blanks when hidden.
void writeTypedText(const MdRequestNode* node, bool hideText) {
  const MdEventFields& e = node->body.event;
  // The length is in bytes: 5 characters of size 2 give 10.
  const size_t length = static_cast<size_t>(e.length) * e.eventClass();
  const char* text = static_cast<const char*>(e.data());
  if (!text || length == 0) return;
  if (!hideText) return MdfTraceText("JAPN", text, length);
  // The blanks keep the byte length, so the log shows how much was typed but not what.
  const std::string blanks(length, ' ');
  MdfTraceText("JAPN", blanks.data(), length);
}

}  // namespace

// The mask filters just key, mouse and timer events; requests and other events pass whatever the
// mask says.
bool MdfTraceSelects(WORD mask, const MdRequestNode* node) {
  if (!isEvent(node)) return true;
  switch (node->body.key.eventCode) {
    case kKeyEvent:
      return mask & MD_TRACE_MASK_K;
    case kMouseEvent:
      // The M bit takes every mouse event, the B bit only those without the move bit: a kind of
      // 0x08 is left out under B alone.
      return (mask & MD_TRACE_MASK_M) || ((mask & MD_TRACE_MASK_B) && !(node->body.event.kind() & kMouseMoveBit));
    case kTimerEvent:
      return mask & MD_TRACE_MASK_T;
    default:
      return true;
  }
}

// Returns 1 when the node was selected for the trace, else 0, whether or not the log write worked.
// MdfTraceDispatchEnd does not test the mask itself, so a caller that wants paired records has to
// go by this answer.
LONG MdfTraceDispatch(int kind, LONG value, const MdRequestNode* node, bool hideText) {
  if (!on() || !node || !MdfTraceSelects(trace().mask, node)) return 0;
  writeDispatch(kind == MD_TRACE_FRAME ? "BASE" : "I/OW", value, node, hideText);
  if (isEvent(node) && node->body.key.eventCode == kKeyEvent && node->body.event.kind() == kTextInput)
    writeTypedText(node, hideText);
  return 1;
}

void MdfTraceDispatchEnd(int kind, LONG value, const MdRequestNode* node, bool hideText) {
  if (!on() || !node) return;
  writeDispatch(kind == MD_TRACE_FRAME ? "B---" : "I---", value, node, hideText);
}

// Works whether or not the trace is on. Equal memory returns 0 and touches nothing; a difference
// sets return code "09" (0x3039 as a word), writes the error log and returns -1. The memory is not
// restored.
LONG MdfCheckMemory(const void* memory, const void* expected, size_t count, char* returnCode, WCT* session,
                    const char* tableName, int kind, PCT* block) {
  if (std::memcmp(memory, expected, count) == 0) return 0;
  MdfSetReturnCode(returnCode, MdCode('0', '9'), 3000);
  MdwWriteMemErrorLog(session, tableName, memory, kind, block);
  return -1;
}
