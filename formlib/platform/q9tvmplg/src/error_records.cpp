// The ERR, RTY, FNT and TRC records.
#include <cstring>

#include "log_internal.h"

namespace mplg {
namespace {

// Two '0' characters of 0x30 each. The filter in MpLog_ErrorSnapShot compares collectingValue with
// it.
constexpr DWORD kStatusOk = 0x3030;  // the status "00"

bool empty(const char* text) { return !text || !*text; }
const char* text(const char* t) { return t ? t : ""; }

// Returns the number of a text, not the text, so the caller passes it through ja(). 0 and values
// above 3 share text 46.
unsigned decorationText(BYTE decoration) {
  switch (decoration) {
    case 1:
      return 43;
    case 2:
      return 44;
    case 3:
      return 45;
    default:
      return 46;
  }
}

// Takes the low 4 bits as one value, not as separate bits: a combination such as 3 gets the
// default text 51, which shapeWord shares.
const char* sizeWord(BYTE low) {
  switch (low) {
    case 1:
      return ja(48);
    case 2:
      return ja(49);
    case 4:
      return ja(50);
    default:
      return ja(51);
  }
}

// Takes the high 4 bits already shifted down. A scaling byte of 0x21 reaches sizeWord as 1 (text
// 48) and this function as 2 (text 53).
const char* shapeWord(BYTE high) {
  switch (high) {
    case 1:
      return ja(52);
    case 2:
      return ja(53);
    case 3:
      return ja(54);
    default:
      return ja(51);
  }
}

void writeTextMetrics(RecordFile& file, HDC dc) {
  file.write(ja(59));
  TEXTMETRICA tm{};
  DWORD error = 0;
  // The result is not checked. The structure was cleared first, so whatever the call leaves
  // unfilled prints as 0.
  ExApi_GetTextMetrics(dc, &tm, &error);
  // Each value is widened to long because every pattern reads exactly one long. The character
  // fields go through BYTE first: a signed char of 0xFF would otherwise widen to -1 and print as
  // 0xFFFFFFFF instead of 0xFF.
  const struct {
    const char* pattern;
    long value;
  } lines[] = {
      {"tm.tmHeight\t%ld\n", tm.tmHeight},
      {"tm.tmAscent\t%ld\n", tm.tmAscent},
      {"tm.tmDescent\t%ld\n", tm.tmDescent},
      {"tm.tmInternalLeading\t%ld\n", tm.tmInternalLeading},
      {"tm.tmExternalLeading\t%ld\n", tm.tmExternalLeading},
      {"tm.tmAveCharWidth\t%ld\n", tm.tmAveCharWidth},
      {"tm.tmMaxCharWidth\t%ld\n", tm.tmMaxCharWidth},
      {"tm.tmWeight\t%ld\n", tm.tmWeight},
      {"tm.tmOverhang\t%ld\n", tm.tmOverhang},
      {"tm.tmDigitizedAspectX\t%ld\n", tm.tmDigitizedAspectX},
      {"tm.tmDigitizedAspectY\t%ld\n", tm.tmDigitizedAspectY},
      {"tm.tmFirstChar\t0x%lX\n", static_cast<BYTE>(tm.tmFirstChar)},
      {"tm.tmLastChar\t0x%lX\n", static_cast<BYTE>(tm.tmLastChar)},
      {"tm.tmDefaultChar\t0x%lX\n", static_cast<BYTE>(tm.tmDefaultChar)},
      {"tm.tmBreakChar\t0x%lX\n", static_cast<BYTE>(tm.tmBreakChar)},
      {"tm.tmItalic\t%lu\n", tm.tmItalic},
      {"tm.tmUnderlined\t%lu\n", tm.tmUnderlined},
      {"tm.tmStruckOut\t%lu\n", tm.tmStruckOut},
      {"tm.tmPitchAndFamily\t0x%lX\n", tm.tmPitchAndFamily},
      {"tm.tmCharSet\t0x%lX\n", tm.tmCharSet},
  };
  for (const auto& line : lines) file.write(formatText(line.pattern, line.value));
  char face[32] = {};
  ExApi_GetTextFace(dc, sizeof face, face, &error);
  file.write(format("FaceName\t\"%s\"\n", face));
}

}  // namespace
}  // namespace mplg

using namespace mplg;

ZUN_EXPORT int MpLog_ErrorFileWriteCode(LOGTBL* log, const LOGERRCODE* code) {
  // The constructor makes the log folder if there is none yet, opens or creates the kind's file
  // and moves to its end, so the writes below append to earlier records.
  RecordFile file(log, LOG_KIND_ERR);
  if (!file.ok()) return 0;
  file.write(ja(20));
  file.write(format("%20s\t0x%08x\n", ja(21), code->libraryError));
  file.write(format("%20s\t0x%08x\n", ja(22), code->systemError));
  file.write(format("%20s\t0x%08x\n", ja(23), code->toolError));
  return 1;
}

ZUN_EXPORT int MpLog_ErrorSnapShot(LOGTBL* log, const LOGSNAPSHOT* snapshot) {
  // With the filter on, a snapshot that says nothing useful is dropped and still answered with 1,
  // so the caller can't tell it from a written one. With the filter off every snapshot goes on to
  // the file, and this function leaves the written flag alone.
  if (log->flags & LOG_FLAG_FILTER_SNAPSHOTS) {
    const bool noNames = empty(snapshot->collectingName) && empty(snapshot->occurringName);
    // Dropped as no fault: collectingValue 0x3030 with a named occurring call whose value is 0.
    // The same record with occurringValue 5 is kept.
    const bool noFault = snapshot->collectingValue == kStatusOk && !empty(snapshot->occurringName) &&
                         snapshot->occurringValue == 0;
    if (noNames || noFault) return 1;
    log->flags |= LOG_FLAG_SNAPSHOT_WRITTEN;
  }
  RecordFile file(log, LOG_KIND_ERR);
  if (!file.ok()) return 0;
  std::string record;
  // A file is fresh when the constructor has just given this kind its path. The path then stays in
  // the context, so the column titles go out at most once per output.
  if (file.fresh()) {
    record = ja(24) + format("%20s\t%15s\t%10s\t%15s\t%10s\n", ja(25), ja(26), ja(27), ja(28), ja(29));
  }
  // The widths only pad; a longer name is written whole and pushes the later columns right. Titles
  // and row are gathered in one string so that they go out in a single write.
  record += format("[%10s : %5d]\t%15s\t0x%08x\t%15s\t0x%08x\n", fileNamePart(snapshot->sourcePath).c_str(),
                   static_cast<int>(snapshot->line), text(snapshot->collectingName), snapshot->collectingValue,
                   text(snapshot->occurringName), snapshot->occurringValue);
  file.write(record);
  return 1;
}

ZUN_EXPORT int MpLog_RetryInfomation(LOGTBL* log, const LOGRETRY* retry) {
  RecordFile file(log, LOG_KIND_RTY);
  if (!file.ok()) return 0;
  // These patterns come from the text table, so the compiler can't check them against the
  // arguments. A changed text must keep its conversions in step with the types passed here: two
  // strings, then a DWORD.
  file.write(ja(30) + formatText(ja(31), text(retry->functionName)) + formatText(ja(32), text(retry->content)) +
             formatText(ja(33), retry->count));
  return 1;
}

ZUN_EXPORT int MpLog_FontFileWriteFont(LOGTBL* log, const LOGFONTREC* font) {
  RecordFile file(log, LOG_KIND_FNT);
  if (!file.ok()) return 0;
  file.write(ja(40));
  // The SHORT and the WORD and BYTE fields below are promoted to int when passed, so their
  // patterns must read an int.
  file.write(formatText(ja(41), font->pointSize));
  file.write(formatText(ja(42), font->rotation));
  file.write(ja(decorationText(font->decoration)));
  file.write(formatText(ja(47), sizeWord(font->scaling & 0x0F), shapeWord(font->scaling >> 4)));
  file.write(formatText(ja(55), static_cast<int>(font->verticalSize), static_cast<int>(font->horizontalSize)));
  file.write(formatText(ja(56), font->labelHorizontal));
  file.write(formatText(ja(57), font->labelVertical));
  file.write(formatText(ja(58), text(font->fontName)));
  // The metrics describe whatever font is selected in the device context, so the caller has to
  // select the recorded font before the call.
  writeTextMetrics(file, font->dc);
  return 1;
}

ZUN_EXPORT int MpLogFnt_FileWrite_Text(LOGTBL* log, const LOGTEXTREC* record) {
  RecordFile file(log, LOG_KIND_FNT);
  if (!file.ok()) return 0;
  file.write(format("%s\n", ja(60)));
  file.write(format("%30s\t0x%08x\n", ja(61), static_cast<unsigned>(record->startX)));
  file.write(format("%30s\t0x%08x\n", ja(62), static_cast<unsigned>(record->positionY)));
  file.write(format("%30s\t0x%08x\n", ja(63), record->length));
  file.write(format("%30s\t%s\n", ja(64), text(record->text)));
  return 1;
}

// There is no return value: a failed step leaves its error in the context through MpLog_LogErrSet,
// which keeps the first one, and MpLog_LogErrGet hands it out.
ZUN_EXPORT void MpLog_TraceFileWrite(LOGTBL* log, const LOGTRACE* trace) {
  RecordFile file(log, LOG_KIND_TRC);
  if (!openedOrKept(log, file)) return;
  // Moves to the end before every write, not just once, because the file is opened with write
  // sharing and another handle may have appended since the last step.
  auto step = [&](const void* data, size_t size) {
    if (file.seekEnd() && file.write(data, size)) return true;
    MpLog_LogErrSet(log, file.error());
    return false;
  };
  // Kind 1 has no length field. Anything reading the file must look at the kind byte first to know
  // whether a call number or a 4-byte length follows.
  if (trace->kind == 1) {
    const BYTE mark[2] = {trace->kind, trace->callNumber};
    step(mark, sizeof mark);
    return;
  }
  BYTE length[4];
  // Stores the length low byte first whatever the memory layout: 0x00000102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) length[i] = static_cast<BYTE>(trace->length >> (8 * i));
  // Stops at the first failure, so that no data is written behind a missing kind or length.
  if (!step(&trace->kind, 1) || !step(length, sizeof length)) return;
  // A length of 0 ends the record after 5 bytes and data is not touched, so it may then be null.
  if (trace->length) step(trace->data, trace->length);
}
