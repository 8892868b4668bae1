/*
 * Stands in for the printer and file outputs of the print engine and keeps what the engine sends,
 * so that a test can compare it afterwards. The constructor fills tables of function pointers and
 * installs them for both output kinds; the engine then calls static functions, which reach the
 * live object through one shared pointer. Call names, control codes, text runs, drawing blocks and
 * device commands go into separate lists under one mutex, and the test reads copies of them.
 * Optional hooks and result fields let a test steer what the engine gets back. Character
 * conversion and widths are computed here, so layout does not depend on a real device.
 */
#include "recording_backend.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>

// The callbacks have no object argument and use this pointer without checking it, so one recorder
// must be alive whenever the engine prints. A second one would take over the pointer and clear it
// on destruction, so recorders must not overlap.
RecordingBackend* RecordingBackend::current = nullptr;

RecordingBackend::RecordingBackend() {
  commands_.carriageReturn = carriageReturn;
  commands_.horizontalPosition = horizontalPosition;
  commands_.ruledLine = ruledLine;
  commands_.box = box;
  commands_.idWrite = idWrite;
  commands_.barcodeData = barcodeData;
  commands_.barcodeBars = barcodeBars;
  commands_.postalCode = postalCode;
  commands_.protection = protection;
  text_.runWrite = runWrite;
  text_.charSize = charSize;
  text_.charInfo = charInfo;
  table_.chooseKind = chooseKind;
  table_.open = open;
  table_.control = control;
  table_.pageStart = pageStart;
  table_.close = close;
  table_.read = read;
  table_.localTime = localTime;
  table_.commands = &commands_;
  xml_ = {xmlOpen, xmlClose, xmlRead, xmlWrite, xmlInformation};
  table_.xml = &xml_;
  table_.margins = printerMargins;
  table_.paperSize = paperSize;
  text_.glyphFiles = glyphFiles;
  commands_.mediaLoad = mediaLoad;
  commands_.mediaDraw = mediaDraw;
  commands_.mediaRelease = mediaRelease;
  commands_.oleDraw = oleDraw;
  // The n-up entries are lambdas without captures, usable as plain function pointers; each leaves
  // its name in the call list and returns the common result of nupStep.
  nup_.setMain = [](MpStatusContext*, DITBL*, MpDeviceHead*) { return nupStep("setMain"); };
  nup_.patternCheck = [](MpStatusContext*, DITBL*, MpDeviceHead*) { return nupStep("patternCheck"); };
  nup_.setMerge = [](MpStatusContext*, DITBL*, MpDeviceHead*) { return nupStep("setMerge"); };
  nup_.patternRect = [](DITBL*, MpDeviceHead*) { return nupStep("patternRect"); };
  nup_.gridRect = [](DITBL*, MpDeviceHead*) { return nupStep("gridRect"); };
  nup_.reduce = [](DITBL*, MpDeviceHead*) { return nupStep("reduce"); };
  nup_.paper = [](DITBL*, MpDeviceHead*) { return nupStep("paper"); };
  nup_.writeMain = [](MpStatusContext*, DITBL*, MpDeviceHead*) { return nupStep("writeMain"); };
  nup_.sheetSet = [](DITBL*, MpDeviceHead*) { return nupStep("sheetSet"); };
  nup_.write = [](MpStatusContext*, DITBL*, MpDeviceHead*) { return nupStep("write"); };
  // Arguments become part of the recorded text: a rectangle 0, 0, 100, 200 with file a.tmp and
  // flag 1 gives "nup cellWrite 0 0 100 200 a.tmp 1". The file name must not be null.
  nup_.cellWrite = [](MpStatusContext*, DITBL*, MpDeviceHead*, const RECT* r, LPCSTR file, int flag) {
    return nupStep("cellWrite " + std::to_string(r->left) + " " + std::to_string(r->top) + " " +
                   std::to_string(r->right) + " " + std::to_string(r->bottom) + " " + file + " " +
                   std::to_string(flag));
  };
  nup_.remove = [](MpStatusContext*, DITBL*, MpDeviceHead*, int flag) {
    return nupStep("remove " + std::to_string(flag));
  };
  nup_.pageSkip = [](MpStatusContext*, DITBL*, MpDeviceHead*) { return nupStep("pageSkip"); };
  // Width and height grow by different amounts, so a caller that ignores the results or swaps them
  // is noticed: 2100 by 2970 comes back as 2101 by 2972, while the recorded text holds the sizes
  // passed in.
  nup_.paperSize = [](int orientation, int paperCode, LONG widthIn, LONG* widthOut, LONG heightIn, LONG* heightOut) {
    *widthOut = widthIn + 1;
    *heightOut = heightIn + 2;
    return nupStep("paperSize " + std::to_string(orientation) + " " + std::to_string(paperCode) + " " +
                   std::to_string(widthIn) + " " + std::to_string(heightIn));
  };
  table_.nup = &nup_;
  table_.text = &text_;
  codes_.singleByte = singleByte;
  codes_.doubleByte = doubleByte;
  table_.codes = &codes_;
  // Set before the tables are installed, because the callbacks dereference it.
  current = this;
  // Both output kinds share one table; chooseKind tells them apart in the recording. The returned
  // tables are kept for the destructor.
  replacedFile_ = MpSetBackend(MP_BACKEND_FILE, &table_);
  replacedPrinter_ = MpSetBackend(MP_BACKEND_PRINTER, &table_);
}

// The back-ends it replaced come back: a later test of the same process
// prints through the printer and file outputs again.
RecordingBackend::~RecordingBackend() {
  // The engine must let go of the tables before this object's members end, and the shared pointer
  // is cleared only after that.
  MpSetBackend(MP_BACKEND_FILE, replacedFile_);
  MpSetBackend(MP_BACKEND_PRINTER, replacedPrinter_);
  current = nullptr;
}

// One result serves all n-up steps, so a test that sets nupResult to an error sees the engine
// stop, or go on, by looking at which steps were recorded.
int RecordingBackend::nupStep(const std::string& step) {
  current->record("nup " + step);
  return current->nupResult;
}

// Takes the mutex itself, and std::mutex is not recursive: never call this while holding the lock.
void RecordingBackend::record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

// Returns a copy made under the lock, so the test can walk through it even if another thread is
// still recording. The other list getters do the same.
std::vector<std::string> RecordingBackend::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Compares whole strings: "control 1" does not count an entry "control 12".
size_t RecordingBackend::count(const std::string& call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_t(std::count(calls_.begin(), calls_.end(), call));
}

std::vector<RecordedRun> RecordingBackend::runs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runs_;
}

std::vector<RecordedControl> RecordingBackend::controls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_;
}

std::vector<std::vector<BYTE>> RecordingBackend::blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_;
}

std::vector<std::vector<BYTE>> RecordingBackend::deviceCommands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceCommands_;
}

// Empties the recordings only; hooks, preset results, margins and papers stay as the test set
// them.
void RecordingBackend::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceCommands_.clear();
  calls_.clear();
  runs_.clear();
  controls_.clear();
  blocks_.clear();
}

int RecordingBackend::chooseKind(MpStatusContext*, DITBL* d, const DolpEnvRecord* env) {
  current->record(env->fileOutputKind ? "file" : "printer");
  // File kinds map onto consecutive models: kind 1 gives MP_PRINTER_STREAM, kind 2 the value after
  // it. Kind 0 means a printer and gets model 1.
  d->printer->modelKind = env->fileOutputKind ? BYTE(MP_PRINTER_STREAM + env->fileOutputKind - 1) : 1;
  d->printer->resolutionX = d->printer->resolutionY = 600;
  // Runs last so that a test can override the model and the 600 resolution set above.
  if (current->configurePrinter) current->configurePrinter(d->printer);
  return 0;
}

// The engine gets a value-initialised head that it must hand back to close, which deletes it.
MpDeviceHead* RecordingBackend::open(MpStatusContext*, DITBL*) {
  current->record("open");
  return new MpDeviceHead();
}

int RecordingBackend::control(MpStatusContext* s, DITBL* d, MpDeviceHead*, int control) {
  current->record("control " + std::to_string(control));
  {
    // The page counter is stored with the code, since the text list alone does not show on which
    // page a control came. The lock ends with this block, so the hook below may call the
    // recorder's own methods without a deadlock.
    std::lock_guard<std::mutex> lock(current->mutex_);
    current->controls_.push_back({control, d->pageCounter});
  }
  return current->onControl ? current->onControl(s, control) : 0;
}

int RecordingBackend::pageStart(MpStatusContext*, DITBL* d, MpDeviceHead*) {
  d->pageOutputKind = 1;
  return 0;
}

int RecordingBackend::read(MpStatusContext*, DITBL*, MpDeviceHead*, int kind, void* data) {
  current->record("read " + std::to_string(kind));
  return current->onRead ? current->onRead(kind, data) : 0;
}

int RecordingBackend::close(MpStatusContext* s, DITBL*, MpDeviceHead* block) {
  current->record("close");
  delete block;
  // The head is already deleted when a failure is reported, so the caller must not use or close it
  // again after a negative result. The status word is written only in that case.
  if (current->closeResult < 0) {
    s->status = MpStatusWord('1', '8', 0x20, 0);
    return current->closeResult;
  }
  return 0;
}

// XML outputs: each entry is recorded; the device block is a plain head.
MpDeviceHead* RecordingBackend::xmlOpen(MpStatusContext*, DITBL*) {
  current->record("xml open");
  return new MpDeviceHead();
}
int RecordingBackend::xmlClose(MpStatusContext*, DITBL*, MpDeviceHead* block) {
  current->record("xml close");
  delete block;
  return 0;
}
int RecordingBackend::xmlRead(MpStatusContext*, DITBL*, MpDeviceHead*) {
  current->record("xml read");
  return 0;
}
int RecordingBackend::xmlWrite(MpStatusContext*, DITBL*, MpDeviceHead*) {
  current->record("xml write");
  return 0;
}
int RecordingBackend::xmlInformation(MpStatusContext*, DITBL*, MpDeviceHead*) {
  current->record("xml information");
  return 0;
}

// A clock hook gives tests a fixed time; without one the real local time is used.
int RecordingBackend::localTime(SYSTEMTIME* now) {
  if (current->clock) return current->clock(now);
  GetLocalTime(now);
  return 0;
}

int RecordingBackend::carriageReturn(MpStatusContext*, DITBL*, MpDeviceHead* b) {
  b->currentX = b->originX;
  return 0;
}

// Positions are relative to the origin: value 250 with origin 100 sets the current position to
// 350. Nothing is recorded here; the effect shows in the x of the next run.
int RecordingBackend::horizontalPosition(MpStatusContext*, DITBL*, MpDeviceHead* b, LONG value) {
  b->currentX = value + b->originX;
  return 0;
}

int RecordingBackend::ruledLine(MpStatusContext*, DITBL* d, MpDeviceHead*, const BYTE* rule64) {
  // The hook runs before the lock is taken, so it can use the recorder. The block is then copied,
  // as the caller's buffer may change after the call; exactly 64 bytes must be readable.
  if (current->onBlock) current->onBlock(d);
  std::lock_guard<std::mutex> lock(current->mutex_);
  current->blocks_.emplace_back(rule64, rule64 + 64);
  return 0;
}

int RecordingBackend::box(MpStatusContext*, DITBL* d, MpDeviceHead*, const BYTE* box88) {
  if (current->onBlock) current->onBlock(d);
  std::lock_guard<std::mutex> lock(current->mutex_);
  current->blocks_.emplace_back(box88, box88 + 88);
  return 0;
}

// Stores a command as one byte string: code, header, then data. An idWrite with 5 data bytes
// becomes 1 + 3 + 5 = 9 bytes. With null data the length is ignored.
void RecordingBackend::recordDevice(BYTE code, const BYTE* header, DWORD headerSize, const BYTE* data, WORD length) {
  std::vector<BYTE> command{code};
  command.insert(command.end(), header, header + headerSize);
  if (data) command.insert(command.end(), data, data + length);
  std::lock_guard<std::mutex> lock(mutex_);
  deviceCommands_.push_back(command);
}

int RecordingBackend::idWrite(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data,
                              WORD length) {
  current->recordDevice(64, header, 3, data, length);
  return 0;
}

int RecordingBackend::barcodeData(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data,
                                  WORD length) {
  current->recordDevice(66, header, 12, data, length);
  return 0;
}

int RecordingBackend::barcodeBars(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data,
                                  WORD length) {
  current->recordDevice(67, header, 28, data, length);
  return 0;
}

int RecordingBackend::protection(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data,
                                 WORD length) {
  current->recordDevice(69, header, 6, data, length);
  return 0;
}

int RecordingBackend::glyphFiles(MpStatusContext*, DITBL* d, MpDeviceHead*, const WCHAR* text) {
  current->record("glyphs");
  return current->glyphStep ? current->glyphStep(d, text) : 0;
}

namespace {

std::string rectText(const RECT* r) {
  return std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->right) + " " +
         std::to_string(r->bottom);
}

}  // namespace

void* RecordingBackend::mediaLoad(MpStatusContext* s, DITBL*, MpDeviceHead*, LPCSTR file, int kind, int* loaded,
                                  int remove) {
  current->record("load " + std::string(file) + " " + std::to_string(kind) + " " + std::to_string(remove));
  // A negative loadedKind leaves the caller's value alone. The kind is set even if the load is
  // then made to fail.
  if (current->loadedKind >= 0) *loaded = current->loadedKind;
  if (!current->mediaLoads) {
    s->status = MpStatusWord('4', '2', 0xa1, 0x02);
    return nullptr;
  }
  // The handle only has to be non-null and stay valid; nothing is allocated, so mediaRelease has
  // nothing to free.
  static int handle;
  return &handle;
}

int RecordingBackend::mediaDraw(MpStatusContext*, DITBL*, MpDeviceHead*, void*, const RECT* r, int option) {
  current->record("draw " + rectText(r) + " " + std::to_string(option));
  return 0;
}

void RecordingBackend::mediaRelease(MpStatusContext*, DITBL*, MpDeviceHead*, void*) { current->record("release"); }

int RecordingBackend::oleDraw(MpStatusContext*, DITBL*, MpDeviceHead*, LPCSTR file, const RECT* r, int mode) {
  current->record("ole " + std::string(file) + " " + rectText(r) + " " + std::to_string(mode));
  return 0;
}

void RecordingBackend::printerMargins(DITBL*, MpDeviceHead*, LONG out[2]) {
  out[0] = current->margins[0];
  out[1] = current->margins[1];
}

// For a name not in the map, width and height keep the values the caller gave them.
void RecordingBackend::paperSize(DITBL*, MpDeviceHead*, const char* name, LONG* width, LONG* height) {
  const auto found = current->papers.find(name);
  if (found == current->papers.end()) return;
  *width = found->second.first;
  *height = found->second.second;
}

int RecordingBackend::postalCode(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* block13) {
  current->recordDevice(68, block13, 13, nullptr, 0);
  return 0;
}

// Takes a snapshot of one line of characters together with the position and print state at this
// moment, since the engine goes on changing both. The run is built without the lock, which is held
// only to append it.
int RecordingBackend::runWrite(MpStatusContext*, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const MpPrintState& p = b->print;
  RecordedRun r{};
  r.page = d->pageCounter;
  r.x = b->currentX;
  r.y = b->currentY;
  r.originX = b->originX;
  r.originY = b->originY;
  r.startX = t->startX;
  r.baselineY = t->baselineY;
  r.baselineOffset = p.baselineOffset;
  // Bounded by the line and by the table: start 3, line count 5 and 6 entries give entries 3, 4
  // and 5.
  for (DWORD i = t->start; i < t->start + t->lineCount && i < t->count; ++i) {
    const MpCharEntry& e = t->entries[i];
    r.text.append(reinterpret_cast<const char*>(e.character), e.length);
    // A zero advance means none was set, so the width counts. There is one advance per character
    // but possibly several text bytes, so the two lengths can differ.
    r.advances.push_back(e.advance ? e.advance : e.width);
  }
  r.reductionPercent = t->reductionPercent;
  r.textKind = p.textKind;
  r.textCodeKind = p.textCodeKind;
  r.dbSize = p.dbSize;
  r.sbSize = p.sbSize;
  r.dbPitch = p.dbPitch;
  r.sbPitch = p.sbPitch;
  r.dbFace = p.dbFace;
  r.sbFace = p.sbFace;
  r.colour = p.colour;
  r.decoration = p.decorationMarks;
  r.lineMarks = p.lineMarks;
  r.textFlow = p.textFlow;
  std::lock_guard<std::mutex> lock(current->mutex_);
  current->runs_.push_back(r);
  return 0;
}

namespace {

// Platform code kinds of the engine's code systems.
int codeKindOf(BYTE codeSystem) {
  switch (codeSystem) {
    case 2:
      return EXMP_CODE_EUC;
    case 3:
    case 6:
      return EXMP_CODE_VUD_KANA;
    case 4:
      return EXMP_CODE_VUD_ALNUM;
    case 5:
      return EXMP_CODE_VUD_ALNUM2;
    case 7:
      return EXMP_CODE_EUC2;
    default:
      return EXMP_CODE_SJIS;
  }
}
bool ebcdic(BYTE codeSystem) { return codeSystem >= 3 && codeSystem <= 6; }
// Code systems outside this set are passed through byte for byte by singleByte and doubleByte.
bool convertedSide(BYTE codeSystem) { return codeSystem == 2 || codeSystem == 7 || ebcdic(codeSystem); }

// EBCDIC sides through glibc's iconv (host code with kana IBM930, the
// alphabetic ones IBM939; the platform's shift bytes 0x28 and 0x29 are the
// host's 0x0E and 0x0F).
DWORD throughIconv(const MpConversionRecord* r, const BYTE* source, DWORD length, BYTE* out) {
  const char* host =
      r->sourceCode == 3 || r->sourceCode == 6 || r->targetCode == 3 || r->targetCode == 6 ? "IBM930" : "IBM939";
  const bool fromHost = ebcdic(r->sourceCode);
  iconv_t cd = fromHost ? iconv_open("CP932", host) : iconv_open(host, "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[8];
  size_t inLeft = 0;
  // A two-byte host character is only read as such between shift bytes, so they are added here.
  // One-byte characters go in bare.
  if (fromHost && length == 2) {
    in[inLeft++] = 0x0E;
    in[inLeft++] = char(source[0]);
    in[inLeft++] = char(source[1]);
    in[inLeft++] = 0x0F;
  } else {
    std::memcpy(in, source, std::min<DWORD>(length, 4));
    inLeft = std::min<DWORD>(length, 4);
  }
  char work[16];
  char* inAt = in;
  char* outAt = work;
  size_t outLeft = sizeof work;
  const size_t done = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
  // A call without input makes iconv return to its initial shift state and write the closing shift
  // byte, if one is due. The result of the real conversion was saved before, so this call cannot
  // hide an error.
  iconv(cd, nullptr, nullptr, &outAt, &outLeft);
  iconv_close(cd);
  if (done == size_t(-1)) return 0;
  DWORD n = DWORD(sizeof work - outLeft);
  // Host text loses its shift bytes: the record's character stands alone.
  DWORD k = 0;
  // A double-byte character converted to host code arrives as 0x0E, two bytes, 0x0F; dropping the
  // shifts leaves two bytes. Output from host code is kept whole.
  for (DWORD i = 0; i < n; ++i)
    if (fromHost || (work[i] != 0x0E && work[i] != 0x0F)) out[k++] = BYTE(work[i]);
  return k;
}

// One character through the platform (EUC) or iconv (EBCDIC); 0 bytes
// when it does not convert.
DWORD convert(DITBL* d, const MpConversionRecord* r, const BYTE* source, DWORD length, BYTE* out) {
  if (ebcdic(r->sourceCode) || ebcdic(r->targetCode)) return throughIconv(r, source, length, out);
  ExMpConvRequest q{};
  q.sourceKind = BYTE(codeKindOf(r->sourceCode));
  q.targetKind = BYTE(codeKindOf(r->targetCode));
  q.source = source;
  q.sourceLength = length;
  BYTE work[32] = {};
  q.destination = work;
  if (ExMpCodStrConv(d->module, &q) < 0 || q.outputLength == 0 || q.outputLength > 8) return 0;
  std::memcpy(out, work, q.outputLength);
  return q.outputLength;
}

// Cuts the bytes to the record's capacity, and outputLength tells how many were really written.
void put(MpConversionRecord* r, const BYTE* bytes, DWORD n) {
  n = std::min<DWORD>(n, r->capacity);
  std::memcpy(r->destination, bytes, n);
  r->outputLength = LONG(n);
}

}  // namespace

void RecordingBackend::singleByte(DITBL* d, PRINF*, MpConversionRecord* r) {
  const DWORD n = DWORD(r->sourceLength);
  if (!convertedSide(r->sourceCode) && !convertedSide(r->targetCode)) return put(r, r->source, n);
  BYTE out[8];
  const DWORD m = convert(d, r, r->source, n, out);
  if (m) return put(r, out, m);
  // A character that does not convert still yields one byte: the configured substitute, or an
  // underscore if that is zero.
  const BYTE half = BYTE(d->systemSubstituteHalf ? d->systemSubstituteHalf : '_');
  put(r, &half, 1);
}

void RecordingBackend::doubleByte(DITBL* d, PRINF*, MpConversionRecord* r) {
  const DWORD n = DWORD(r->sourceLength);
  if (!convertedSide(r->sourceCode) && !convertedSide(r->targetCode)) return put(r, r->source, n);
  BYTE out[8];
  DWORD m = convert(d, r, r->source, n, out);
  BYTE kind = 2;
  // Anything but exactly two bytes counts as not converted. Each substitute byte falls back on its
  // own if it is zero, and kind changes from 2 to 1 to mark the replacement.
  if (m != 2) {
    out[0] = BYTE(d->systemSubstituteFull[0] ? d->systemSubstituteFull[0] : 0x81);
    out[1] = BYTE(d->systemSubstituteFull[1] ? d->systemSubstituteFull[1] : 0x51);
    m = 2;
    kind = 1;
  }
  if (!ebcdic(r->sourceCode)) return put(r, out, m);
  // From an EBCDIC source the character travels as four bytes, 0xFF, kind and the pair, with
  // escapeState set; other sources get the bare pair.
  const BYTE escape[4] = {0xFF, kind, out[0], out[1]};
  put(r, escape, 4);
  r->escapeState = 1;
}

// Widths in thousandths of the character size: narrow, wide and ordinary letters differ, so a
// layout that assumes equal widths shows up in a test.
LONG mpRecordingWidth(BYTE c) {
  switch (c) {
    case 'i':
    case 'j':
    case 'l':
    case 'I':
    case '.':
    case ',':
    case ':':
    case ' ':
      return 250;
    case 'm':
    case 'w':
    case 'M':
    case 'W':
      return 750;
    default:
      return 500;
  }
}

void RecordingBackend::charSize(DITBL*, MpDeviceHead* b, MpCharTable* t) {
  const MpPrintState& p = b->print;
  // A reduction of 0 means unreduced. Size 105 at 80 percent gives 105 * 10 * 80 / 100 = 840,
  // split into 672 and 168; taking the second part by subtraction keeps the sum exact despite
  // integer division.
  const LONG percent = t->reductionPercent ? t->reductionPercent : 100;
  const LONG full = LONG(p.dbSize) * 10 * percent / 100, half = LONG(p.sbSize) * 5 * percent / 100;
  t->fullWidth = {p.dbPitch * percent / 100, full, full, full * 8 / 10, full - full * 8 / 10, LONG(p.dbSize)};
  t->halfWidth = {p.sbPitch * percent / 100,    half,          2 * half, 2 * half * 8 / 10,
                  2 * half - 2 * half * 8 / 10, LONG(p.sbSize)};
}

int RecordingBackend::charInfo(DITBL*, MpDeviceHead*, MpCharTable* t) {
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    // Full-width entries keep their values; only half-width ones are measured, by their first
    // byte.
    if (e.fullWidth) continue;
    // With a half width of 50, "i" gets 2 * 50 * 250 / 1000 = 25, "m" 75 and "a" 50. The advance
    // is zeroed so that runWrite reports this width.
    e.width = 2 * t->halfWidth.width * mpRecordingWidth(e.character[0]) / 1000;
    e.advance = 0;
  }
  return 0;
}
