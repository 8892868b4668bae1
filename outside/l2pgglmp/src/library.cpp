// The stream library's entries: stream handles from a small table, the
// start and end of a stream (the PostScript file written under a temporary
// name, renamed at the end and handed to CUPS when the settings say so),
// pages and text.
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "l2pgglmp/l2pgglmp.h"
#include "barcodes.h"
#include "figures.h"
#include "overlays.h"
#include "pages.h"
#include "print_command.h"
#include "stream.h"
#include "submit.h"
#include "text.h"
#include "w32base/w32base.h"

namespace l2pg {
namespace {

// A handle is its slot's index plus one, so handles run from 1 to 64 and 0 is left to mean that no
// stream was opened.
constexpr size_t kStreams = 64;

// The lock covers the two arrays, not the streams behind them: a stream's own fields are used
// without it, which relies on one thread per stream. A slot owns its stream, and a null slot is
// free.
struct Table {
  std::mutex lock;
  std::array<std::unique_ptr<Stream>, kStreams> streams;
  std::array<LONG, kStreams> endedErrors{};  // the last code of an ended stream
};
Table& table() {
  static Table* t = new Table;  // streams may be ended during static destruction
  return *t;
}

// The stream of a handle; streams are used by one thread each, the table
// is shared.
Stream* streamOf(QkHandle handle) {
  // Testing for less than 1 first keeps a negative handle from reaching the cast to size_t. The
  // pointer returned is used after the lock is released and stays good only until mtrmqkv resets
  // the slot.
  if (handle < 1 || size_t(handle) > kStreams) return nullptr;
  std::lock_guard<std::mutex> hold(table().lock);
  return table().streams[size_t(handle) - 1].get();
}

// Stores the code for mgeterr and hands it back, so an entry can do both in one return. Entries
// that succeed return 0 without clearing it, so mgeterr reports the last failure rather than the
// state of the last call.
LONG failed(Stream* s, LONG code) {
  s->error = code;
  return code;
}

// Items of a tag and length list, with their values; false when an item
// runs past the list's total length.
template <class Visit>
bool readList(const BYTE* list, Visit visit) {
  // The total counts its own four bytes, so 4 is an empty list. The numbers are copied out with
  // memcpy because list may not be aligned.
  DWORD total = 0;
  std::memcpy(&total, list, 4);
  if (total < 4 || total > 1u << 20) return false;
  for (DWORD at = 4; at < total;) {
    if (at + 4 > total) return false;
    WORD head[2];
    std::memcpy(head, list + at, 4);
    // With a total of 12, an item at 4 whose value is 4 bytes long ends exactly at 12 and is
    // accepted; a length of 5 would reach 13 and fail the list. Items before the bad one have
    // already been visited. The cap on the total keeps these sums from wrapping.
    if (at + 4 + head[1] > total) return false;
    visit(head[0], list + at + 4, head[1]);
    at += 4 + head[1];
  }
  return true;
}

// A text value without its padding.
std::string textValue(const BYTE* value, size_t length) {
  // Stops at the first zero byte or at the item's length, so a value that fills its item needs no
  // terminator.
  const auto* c = reinterpret_cast<const char*>(value);
  size_t n = 0;
  while (n < length && c[n]) ++n;
  return std::string(c, n);
}

// Tags not tested here are skipped, and when a text tag is repeated the last item wins.
bool readOpenList(const BYTE* list, Stream* s) {
  return readList(list, [&](WORD tag, const BYTE* value, size_t length) {
    if (tag == QK_OPEN_PRINTER) s->printer = textValue(value, length);
    if (tag == QK_OPEN_OUTPUT) s->output = textValue(value, length);
    if (tag == QK_OPEN_DOCUMENT) s->documentName = textValue(value, length);
    // This item's value is a pointer to the text and not the text itself, so the item must be
    // large enough to hold one. A null pointer leaves the command as it was.
    if (tag == QK_OPEN_COMMAND && length >= sizeof(const char*)) {
      const char* command = nullptr;
      std::memcpy(&command, value, sizeof command);
      if (command) s->command = command;
    }
  });
}

// The temporary file beside the output, made now so that an output that
// cannot be written is known at the start.
bool makeTemporary(Stream* s) {
  // The process id keeps processes apart and the counter keeps streams of one process apart:
  // out.ps may give out.ps.1234-0.tmp, then out.ps.1234-1.tmp. The counter is atomic because
  // mintqkv comes here without the table's lock. CREATE_NEW fails rather than overwrite a file of
  // that name.
  static std::atomic<unsigned> counter{0};
  s->temporary = s->output + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
  s->file = CreateFileA(s->temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The failure value becomes null, so the rest of the code has one test for having no file.
  if (s->file == INVALID_HANDLE_VALUE) s->file = nullptr;
  return s->file != nullptr;
}

// Used for a cancelled stream and for one that finds no free slot. The file was opened without
// sharing, so it must be closed before it can be deleted. The output path is not touched.
void discard(Stream* s) {
  if (s->file) CloseHandle(s->file);
  s->file = nullptr;
  DeleteFileA(s->temporary.c_str());
}

// The output's name is taken only by the rename at the end, so a failure before it leaves an
// earlier file of that name as it was, and the temporary is deleted.
LONG writeOutput(Stream* s) {
  endPage(s, true);  // a page still open, a sheet not full
  // Lives outside the lambda so that a failed or short write can be told afterwards from a failure
  // of finish itself.
  bool written = true;
  const bool finished = s->document->finish([&](const char* data, size_t size) {
    DWORD done = 0;
    written = WriteFile(s->file, data, DWORD(size), &done, nullptr) && done == size;
    return written;
  });
  // Closing comes before the rename because a file opened without sharing cannot be moved while
  // its handle is open.
  const bool closed = CloseHandle(s->file);
  s->file = nullptr;
  if (finished && closed && MoveFileExA(s->temporary.c_str(), s->output.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  DeleteFileA(s->temporary.c_str());
  return written ? QK_ERROR_NO_MEMORY : QK_ERROR_OUTPUT_FILE;
}

// Words of the command text that CUPS is not given go to the event log.
void logIgnored(const PrintCommand& command) {
  // Only a notice: when the event source cannot be opened the words are dropped and the job goes
  // on. Each word makes one warning event.
  if (command.ignored.empty()) return;
  HANDLE source = RegisterEventSourceA(nullptr, "l2pgglmp");
  if (!source) return;
  for (const std::string& word : command.ignored) {
    const std::string line = "print command option ignored: " + word;
    const char* strings[1] = {line.c_str()};
    ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 2, nullptr, 1, 0, strings, nullptr);
  }
  DeregisterEventSource(source);
}

// Called only after writeOutput has succeeded, so s->output already names the complete file.
LONG submit(Stream* s) {
  PrintCommand command = parsePrintCommand(s->command);
  // Without a title of its own the job takes the document's name.
  if (command.title.empty()) command.title = s->documentName;
  logIgnored(command);
  return submitStream(s->settings, command, s->printer, s->output) ? 0 : QK_ERROR_SUBMIT;
}

}  // namespace
}  // namespace l2pg

using namespace l2pg;

// Opens a stream and returns its handle, or 0 with the reason in the level block. The stream is
// built and its temporary file made before the lock is taken, so the lock is held only while a
// slot is sought.
ZUN_EXPORT QkHandle mintqkv(QkLevelBlock* level, QkCodeBlock* code, const BYTE* openList) {
  if (!level) return 0;
  // A refused open has no handle to ask mgeterr about, so its code goes to the caller's block.
  // Without that block there is nowhere to put one, hence the bare 0 above.
  auto refuse = [&](LONG error) {
    level->errorCode = error;
    return QkHandle(0);
  };
  if (!code || !openList) return refuse(QK_ERROR_BAD_CALL);
  auto s = std::unique_ptr<Stream>(new (std::nothrow) Stream);
  if (!s) return refuse(QK_ERROR_NO_MEMORY);
  // Compared as exactly four bytes, so the field needs no terminator. 4002 turns on ucs2, 2000
  // leaves it as it is, and other values are refused.
  if (std::memcmp(code->codeSet, "4002", 4) == 0)
    s->ucs2 = true;
  else if (std::memcmp(code->codeSet, "2000", 4) != 0)
    return refuse(QK_ERROR_BAD_CALL);
  // The output name is the one item that must be present.
  if (!readOpenList(openList, s.get()) || s->output.empty()) return refuse(QK_ERROR_BAD_CALL);
  s->settings = readSettings();
  if (!makeTemporary(s.get())) return refuse(QK_ERROR_OUTPUT_FILE);
  s->document = std::make_unique<pagedraw::Document>(pagedraw::Format::kPostScript);
  if (!s->documentName.empty()) s->document->setTitle(systemToUtf8(s->documentName));
  std::lock_guard<std::mutex> hold(table().lock);
  // The lowest free slot is taken, so the handle of an ended stream may come back for a new one.
  for (size_t i = 0; i < kStreams; ++i) {
    if (!table().streams[i]) {
      table().streams[i] = std::move(s);
      table().endedErrors[i] = 0;
      return QkHandle(i + 1);
    }
  }
  // With all slots taken, the temporary file already exists and has to be removed here.
  discard(s.get());
  return refuse(QK_ERROR_TOO_MANY);
}

// Cancels only when cancel points to 1; a null pointer or another value finishes the file
// normally. Either way, and also after a failure, the stream is freed and the handle is closed to
// further drawing. Writing and submitting run outside the lock, so they do not hold up other
// streams.
ZUN_EXPORT LONG mtrmqkv(QkHandle handle, LONG* cancel) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  LONG result = 0;
  if (cancel && *cancel == 1) {
    discard(s);
  } else {
    result = writeOutput(s);
    if (result == 0 && s->settings.submit) result = submit(s);
  }
  // The code is stored and the slot emptied under one lock, so mgeterr finds either the stream or
  // its final code.
  std::lock_guard<std::mutex> hold(table().lock);
  table().endedErrors[size_t(handle) - 1] = result;
  table().streams[size_t(handle) - 1].reset();
  return result;
}

// For an open stream this gives its last recorded failure, for an ended one the result of mtrmqkv.
// A slot not yet used gives 0.
ZUN_EXPORT LONG mgeterr(QkHandle handle, LONG* code) {
  if (!code) return QK_ERROR_BAD_CALL;
  if (Stream* s = streamOf(handle)) {
    *code = s->error;
    return 0;
  }
  // streamOf returns null both for a handle out of range and for an empty slot; only the first is
  // an error here.
  if (handle < 1 || size_t(handle) > kStreams) return QK_ERROR_BAD_CALL;
  std::lock_guard<std::mutex> hold(table().lock);
  *code = table().endedErrors[size_t(handle) - 1];
  return 0;
}

// Needs no stream, and each pointer may be null. Only the low eight bits of the configured
// capabilities are reported.
ZUN_EXPORT LONG minqqkv(LONG* capabilities, LONG* word1, LONG* word2) {
  if (capabilities) *capabilities = LONG(readSettings().capabilities & 0xFF);
  if (word1) *word1 = 0;
  if (word2) *word2 = 0;
  return 0;
}

ZUN_EXPORT LONG msetbwp(QkHandle handle, const BYTE* pageList) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!pageList) return failed(s, QK_ERROR_BAD_CALL);
  if (s->pageOpen) return failed(s, QK_ERROR_SEQUENCE);
  PageSetup page;
  if (!readPageList(pageList, &page)) return failed(s, QK_ERROR_BAD_CALL);
  std::string overlay;
  // Succeeds with an empty path when the page asks for no overlay, which is why the path is tested
  // again below.
  if (!overlayPath(s->settings, page, &overlay)) return failed(s, QK_ERROR_OVERLAY);
  if (!overlay.empty()) {
    if (const LONG code = prepareOverlay(s, overlay)) return failed(s, code);
  }
  if (!beginPage(s, page)) return failed(s, QK_ERROR_NO_MEMORY);
  // The overlay lies under the page's own drawing.
  if (!overlay.empty()) {
    if (const LONG code = placeOverlay(s, overlay)) return failed(s, code);
  }
  return 0;
}

ZUN_EXPORT LONG mchgpag(QkHandle handle) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!s->pageOpen) return failed(s, QK_ERROR_SEQUENCE);
  // With false, a sheet holding several pages stays open until its cells are used: in a layout of
  // four, the first three calls only end the page and the fourth ends the sheet as well.
  return endPage(s, false) ? 0 : failed(s, QK_ERROR_NO_MEMORY);
}

ZUN_EXPORT LONG msetdtc(QkHandle handle, const QkColourTable* colours) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  // The table has 32 entries: start 30 with count 2 just fits, while count 3 makes 33 and is
  // refused before an entry changes. Components above 255 are stored as 255.
  if (!colours || colours->start + colours->count > 32) return failed(s, QK_ERROR_BAD_CALL);
  for (int i = 0; i < colours->count; ++i)
    for (int c = 0; c < 3; ++c) s->colours[colours->start + i][c] = std::min<WORD>(colours->rgb[i][c], 255);
  return 0;
}

ZUN_EXPORT LONG msettfat(QkHandle handle, const BYTE* attributes) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!attributes || !readTextAttributes(attributes, s)) return failed(s, QK_ERROR_BAD_CALL);
  return 0;
}

ZUN_EXPORT LONG mputtf(QkHandle handle, const BYTE* request) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!request) return failed(s, QK_ERROR_BAD_CALL);
  if (!s->pageOpen) return failed(s, QK_ERROR_SEQUENCE);
  const LONG code = drawTextRequest(s, request);
  return code ? failed(s, code) : 0;
}

// The line and fill state.
namespace {

// Shared body of the setters that take one number. The set function checks the value before
// storing it and returns 0 or an error code, so a refused value leaves the figure state unchanged.
template <class Set>
LONG setWord(QkHandle handle, const LONG* value, Set set) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!value) return failed(s, QK_ERROR_BAD_CALL);
  const LONG code = set(s->figure, *value);
  return code ? failed(s, code) : 0;
}

// Records a non-zero code on the stream and passes 0 through untouched.
LONG result(Stream* s, LONG code) { return code ? failed(s, code) : 0; }

}  // namespace

ZUN_EXPORT LONG msetlnk(QkHandle handle, const LONG* kind, const WORD* dashes) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  return result(s, kind ? setLineKind(s, *kind, dashes) : QK_ERROR_BAD_CALL);
}
ZUN_EXPORT LONG msetlnw(QkHandle handle, const LONG* width) {
  // The comma expression stores the width and then yields 0 as the code; the setters below work
  // the same way.
  return setWord(handle, width, [](FigureState& f, LONG v) { return v < 0 ? QK_ERROR_BAD_CALL : (f.width = v, 0); });
}
ZUN_EXPORT LONG msetolcps(QkHandle handle, const LONG* cap) {
  return setWord(handle, cap, [](FigureState& f, LONG v) { return v < 0 || v > 2 ? QK_ERROR_BAD_CALL : (f.cap = v, 0); });
}
ZUN_EXPORT LONG msetlnc(QkHandle handle, const LONG* colour) {
  // The limit of 31 matches the 32 colour entries that msetdtc can fill.
  return setWord(handle, colour,
                 [](FigureState& f, LONG v) { return v < 0 || v > 31 ? QK_ERROR_BAD_CALL : (f.colour = v, 0); });
}
ZUN_EXPORT LONG msetolnv(QkHandle handle, const LONG* visible) {
  return setWord(handle, visible, [](FigureState& f, LONG v) { return f.outline = v != 0, 0; });
}
ZUN_EXPORT LONG msetflis(QkHandle handle, const LONG* style) {
  return setWord(handle, style, [](FigureState& f, LONG v) { return f.interior = v, 0; });
}
ZUN_EXPORT LONG msetfec(QkHandle handle, const LONG* colour) {
  return setWord(handle, colour,
                 [](FigureState& f, LONG v) { return v < 0 || v > 31 ? QK_ERROR_BAD_CALL : (f.fillColour = v, 0); });
}
ZUN_EXPORT LONG msethi(QkHandle handle, const LONG* pattern, const LONG* grey) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  // Accepts 0 and 11 to 20, so 5 is refused and 11 passes. Both values are checked for presence
  // before either is stored, so a refusal changes neither.
  if (!pattern || !grey || *pattern < 0 || *pattern > 20 || (*pattern > 0 && *pattern < 11))
    return failed(s, QK_ERROR_BAD_CALL);
  s->figure.pattern = *pattern;
  s->figure.grey = *grey;
  return 0;
}

// Figures.
ZUN_EXPORT LONG mputpl(QkHandle handle, const LONG* count, const LONG* points) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  return result(s, count ? drawPolyline(s, *count, points, false) : QK_ERROR_BAD_CALL);
}
ZUN_EXPORT LONG mputplg(QkHandle handle, const LONG* count, const LONG* points) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  return result(s, count ? drawPolyline(s, *count, points, true) : QK_ERROR_BAD_CALL);
}
// The last argument is accepted but not read, as in mputacca.
ZUN_EXPORT LONG mputacax(QkHandle handle, const QkArcBlock* arc, const LONG*) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  return result(s, arc ? drawArc(s, *arc, false) : QK_ERROR_BAD_CALL);
}
ZUN_EXPORT LONG mputacca(QkHandle handle, const QkSectorBlock* sector, const LONG*) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  return result(s, sector ? drawArc(s, sector->arc, true) : QK_ERROR_BAD_CALL);
}

ZUN_EXPORT LONG msetmda(QkHandle handle, const QkMediaBlock* media) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  return result(s, media ? drawMedia(s, *media) : QK_ERROR_BAD_CALL);
}

ZUN_EXPORT LONG mlocbb(QkHandle handle, const QkBarGeometry* geometry, const LONG* kind, const BYTE* data,
                       const WORD* words) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  // The geometry and kind are dereferenced in the call below, so null pointers have to be turned
  // away first; the two entries after this one do the same.
  if (!geometry || !kind || !data || !words) return failed(s, QK_ERROR_BAD_CALL);
  return result(s, drawBarcode(s, *geometry, *kind, data, words));
}
ZUN_EXPORT LONG mlocmwb(QkHandle handle, const QkBoxGeometry* geometry, const LONG* kind, const BYTE* data,
                        const WORD* words) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!geometry || !kind || !data || !words) return failed(s, QK_ERROR_BAD_CALL);
  return result(s, drawDataBarcode(s, *geometry, *kind, data, words));
}
ZUN_EXPORT LONG mloc2bb(QkHandle handle, const QkBoxGeometry* geometry, const LONG* kind, const LONG* count,
                        const BYTE* data, const WORD* words) {
  Stream* s = streamOf(handle);
  if (!s) return QK_ERROR_BAD_CALL;
  if (!geometry || !kind || !count || !data || !words) return failed(s, QK_ERROR_BAD_CALL);
  return result(s, draw2dCode(s, *geometry, *kind, *count, data, words));
}

// Entries that this library does not carry out.
#define QK_NOT_SUPPORTED(name)                   \
  ZUN_EXPORT LONG name(QkHandle handle, ...) {   \
    if (Stream* s = streamOf(handle)) s->error = QK_ERROR_NOT_SUPPORTED; \
    return QK_ERROR_NOT_SUPPORTED;               \
  }
// These entries take variable arguments and read only the handle. The code is returned even when
// the handle names no stream, and is recorded when it does.
QK_NOT_SUPPORTED(msetclrt)
QK_NOT_SUPPORTED(mputpls)
QK_NOT_SUPPORTED(mputra)
QK_NOT_SUPPORTED(msetolnk)
QK_NOT_SUPPORTED(msetolnw)
QK_NOT_SUPPORTED(msetolnc)
