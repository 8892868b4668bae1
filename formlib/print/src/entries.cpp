// The record, page, overlay and line entries that the per-output calls run
// once they have entered their output.
#include "writer.h"

namespace {

// The three characters as a decimal number, or -1.
int threeDigits(const char* p) {
  int value = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

// A write error the print log saved fails the call.
int logCheck(MpStatusContext* s, MpOutput* o, BYTE site, BYTE memorySite, const char* routine) {
  // Returns 0 when the log holds no saved error. Otherwise the status word is built from the error
  // and the caller's two site bytes, which tell the calls apart, and the raw error goes along as
  // the detail value.
  DWORD error = 0;
  if (!mpclg_LogErrGet(o->log, &error)) return 0;
  mpStatus(s, mpLogErrorWord(error, site, memorySite), LONG(error));
  MP_TRACE(s, routine, "PreviewFileAcs", error);
  return -1;
}

// A page flush left pending by the device: print clear, then a page skip.
int pendingFlush(MpStatusContext* s, MpOutput* o, const char* routine) {
  DITBL* d = o->device;
  // The flag is cleared after the device has taken the print clear, so a failed clear leaves it
  // set and the next call tries again. A failed page skip comes after that, and the clear is then
  // not repeated.
  if (!(d->deviceState & MP_DEVSTATE_FLUSH_PENDING)) return 0;
  if (mpfwr001_ioctl(s, d, o->deviceBlock, 6) < 0) return -1;
  d->deviceState &= BYTE(~MP_DEVSTATE_FLUSH_PENDING);
  o->pendingCount = 0;
  if (mpccm231_pgskp(s, o) < 0) {
    MP_TRACE(s, routine, "mpccm231_pgskp", 0);
    return -1;
  }
  return 0;
}

void clearPendingGroup(MpOutput* o) { std::memset(o->pendingGroup, 0, 4); }

// A length of 0 means not given, and the other source then takes its place. With 200 in the
// feedback area and a default of 132, a write gets 200 and a read gets 132; with both 0 the result
// is 0.
DWORD recordLengthOf(const MpOutput* o, const MpFeedbackArea* f, bool feedbackFirst) {
  if (feedbackFirst) return f->recordLength ? f->recordLength : o->defaultRecordLength;
  return o->defaultRecordLength ? o->defaultRecordLength : f->recordLength;
}

// The long name decides when the output was opened for long names and the pointer is set, and an
// empty long name counts as blank. In the fixed field a space is the only blank, so a zero byte
// there makes the name non-blank.
bool formNameBlank(const MpOutput* o, const MpFeedbackArea* f) {
  if ((o->openFlags & MP_OPEN_LONG_NAME) && f->longFormName) {
    for (const char* p = f->longFormName; *p; ++p)
      if (*p != ' ') return false;
    return true;
  }
  for (char c : f->formName)
    if (c != ' ') return false;
  return true;
}

// The caller's colour list fills the colour table from colour 32 on, once.
void takeColourList(MpOutput* o) {
  // Entries are four bytes: a non-zero lead byte, then the three colour bytes. A zero lead byte
  // ends the list, and entries past the end of the table are ignored. Dropping the pointer at the
  // end keeps later writes from copying the list again.
  if (!o->colourList) return;
  int colour = 32;
  for (const BYTE* e = o->colourList; e[0] != 0 && colour < MP_COLOURS; e += 4, ++colour)
    std::memcpy(o->device->colours[colour].c, e + 1, 3);
  o->colourList = nullptr;
}

void copyDeviceFormName(MpOutput* o) {
  // The limit of 259 leaves at least one zero byte at the end of the 260-byte device field, and
  // clearing the whole field first removes the tail of a longer earlier name.
  size_t n = strnlen(o->currentFormName, 259);
  while (n > 0 && o->currentFormName[n - 1] == ' ') --n;
  std::memset(o->device->formName, 0, 260);
  std::memcpy(o->device->formName, o->currentFormName, n);
}

}  // namespace

// The counters start at 0 and the answers at 1. The 16-bit page number wraps: a counter of 65535
// answers 0 there and 65536 in the 32-bit field.
void mpcAnswer(MpOutput* o, MpFeedbackArea* f, DWORD writerValue) {
  f->lineNumber = WORD(o->lineIndex + 1);
  f->pageNumber = WORD(o->device->pageCounter + 1);
  f->pageNumber32 = o->device->pageCounter + 1;
  f->partitionIndex = o->partitionIndex;
  f->partitionCount = o->partitionCount;
  f->writerValue = writerValue;
}

// Takes a letter and three digits: "A003" sets flag 0x80, code 0x21 and value 3, while "S002" sets
// flag 0x40, code 0x20 and value 2. The digits are checked before the letter, so a word wrong in
// both reports the digit error. The output is unchanged on failure.
int mpcPositionLineShift(MpStatusContext* s, MpOutput* o, const char word[4]) {
  const int number = threeDigits(word + 1);
  if (number < 0) {
    mpStatus(s, MpStatusWord('2', '6', 0x41, 0x30));
    return -1;
  }
  if (word[0] != 'A' && word[0] != 'S') {
    mpStatus(s, MpStatusWord('2', '6', 0x42, 0x30));
    return -1;
  }
  o->lineFlags |= word[0] == 'A' ? 0x80 : 0x40;
  o->positioningCode = word[0] == 'A' ? 0x21 : 0x20;
  o->positioningValue = DWORD(number);
  return 0;
}

int mpcPositionPartition(MpStatusContext* s, MpOutput* o, const char word[4]) {
  struct Word {
    const char* text;
    BYTE flag;
    BYTE code;
  };
  static const Word kWords[] = {{"APAG", 0x20, 0x35}, {"BPAG", 0x10, 0x34}, {"ABLK", 0x80, 0x38},
                                {"BBLK", 0x40, 0x37}};
  // This form must be tested first because its three bytes are taken raw, high byte first, and
  // could pass for digits: "D123" gives 0x313233, not 123.
  if (word[0] == 'D') {
    o->positionFlags |= 0x02;
    o->positioningCode = 0x36;
    o->positioningValue = (DWORD(BYTE(word[1])) << 16) | (DWORD(BYTE(word[2])) << 8) | BYTE(word[3]);
    return 0;
  }
  const int number = threeDigits(word + 1);
  if (number >= 0) {
    switch (word[0]) {
      case 'A':
        o->positionFlags |= 0x08;
        o->positioningCode = 0x31;
        o->positioningValue = DWORD(number);
        return 0;
      case 'B':
        o->positionFlags |= 0x04;
        o->positioningCode = 0x30;
        o->positioningValue = DWORD(number);
        return 0;
      case 'P':
        // The number counts from 1 and the stored value from 0, so "P003" stores 2. Zero is
        // refused because subtracting 1 would wrap to the largest DWORD.
        if (number == 0) {
          mpStatus(s, MpStatusWord('2', '6', 0x43, 0x30));
          return -1;
        }
        o->positionFlags |= 0x01;
        o->positioningCode = 0x32;
        o->positioningValue = DWORD(number - 1);
        return 0;
      default:
        mpStatus(s, MpStatusWord('2', '6', 0x44, 0x30));
        return -1;
    }
  }
  // Words whose last three characters are not all digits arrive here. The comparison covers
  // exactly four bytes, so the verb needs no terminator.
  for (const Word& w : kWords) {
    if (std::memcmp(word, w.text, 4) == 0) {
      o->positionFlags |= w.flag;
      o->positioningCode = w.code;
      o->positioningValue = 0;
      return 0;
    }
  }
  mpStatus(s, MpStatusWord('2', '6', 0x45, 0x30));
  return -1;
}

// Each 4-bit digit that is 0 in the new word keeps the previous digit.
WORD mpcMergePageDigits(WORD previous, WORD next) {
  // With 0x1234 before and 0x0050 now the result is 0x1254. A zero digit means "keep", so a caller
  // cannot set a digit back to 0 this way.
  WORD merged = 0;
  for (int shift = 0; shift < 16; shift += 4) {
    const WORD digit = WORD((next >> shift) & 0xF);
    merged |= WORD((digit ? digit : (previous >> shift) & 0xF) << shift);
  }
  return merged;
}

int mpcrd000_read(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data) {
  mpclg_LogErrInit(o->log);
  clearPendingGroup(o);
  // A disabled read succeeds without touching the device, the feedback area or the data; a pending
  // flush stays pending for a later call.
  if (o->environment->readDisabled) return 0;
  if (pendingFlush(s, o, "mpcrd000_read") < 0) return -1;
  o->callKind = kCallRead;
  o->recordLength = recordLengthOf(o, f, false);
  int result = 0;
  if (o->printer->modelKind == MP_PRINTER_XML) {
    mpclg_TrcFeedback(o, 3, f, 4, data, f->recordLength);
    result = mpcXmlRead(s, o, f, data);
  } else {
    // Only a negative result is a failure here, since the form change also returns 1 when it
    // loaded another form.
    if (mpcFormChange(s, o, f, 0) < 0) return -1;
    mpclg_TrcFeedback(o, 3, f, 4, data, o->recordLength);
    if (logCheck(s, o, 0x70, 0x70, "mpcrd000_read") < 0) return -1;
    mpcRecordReset(o);
    if (mpccm205_dcchk(s, &o->checkResult, f, o) < 0) return -1;
    result = mpcReadField(s, o, f, data);
  }
  if (result < 0) {
    MP_TRACE(s, "mpcrd000_read", nullptr, 0);
    return -1;
  }
  mpcAnswer(o, f, 0);
  return 0;
}

// Runs one record: the check call classifies it, the switch prepares form and position or check
// data, and the record write then outputs it. Control records finish inside the switch and get no
// answer fields.
int mpcwr000_write(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record) {
  mpclg_LogErrInit(o->log);
  if (pendingFlush(s, o, "mpcwr000_write") < 0) return -1;
  o->callKind = kCallWrite;
  o->recordNotOutput = 0;
  mpcRecordReset(o);
  // Both settings belong to one record, so a failure drops them; otherwise the next write would be
  // handled as part of a check request.
  auto failed = [&](const char* callee) {
    o->pendingControl = 0;
    o->checkMode = 0;
    MP_TRACE(s, "mpcwr000_write", callee, 0);
    return -1;
  };
  if (mpccm205_dcchk(s, &o->checkResult, f, o) < 0) return failed("mpccm205_dcchk");
  // A check request ("CHKP") comes as a partition record whose data is the
  // check data: the group it names is measured, not printed.
  const BYTE kind = o->checkResult.recordKind;
  if (o->checkResult.verbCode == 80) o->pendingControl = 1;
  o->recordKind = kind;
  o->recordLength = recordLengthOf(o, f, true);
  takeColourList(o);
  // Control records pass by the XML branch, so they reach the control writer on every printer
  // model.
  if (kind != kRecordControl) {
    if (o->printer->modelKind == MP_PRINTER_XML) {
      mpclg_TrcFeedback(o, 4, f, 4, record, o->recordLength);
      return mpcXmlWrite(s, o, f, record);
    }
    if (o->deviceBlock) o->deviceBlock->partitionWord = 0;
  }
  switch (kind) {
    case kRecordData:
      if (mpcFormChange(s, o, f, 0) < 0) return failed("mpcFormChange");
      break;
    case kRecordControl:
      if (mpcwr011_ctwt(s, f, o, record) < 0) return failed("mpcwr011_ctwt");
      if (std::memcmp(f->verb, "CHKP", 4) == 0)
        mpclg_TrcWrite(o, f, record, recordLengthOf(o, f, false));
      else
        mpclg_TrcControl(o, f, record);
      if (logCheck(s, o, 0x90, 0x90, "mpcwr000_write") < 0) return failed(nullptr);
      o->pendingControl = 0;
      return 0;
    case kRecordLineShift:
      if (mpcFormChange(s, o, f, 0) < 0) return failed("mpcFormChange");
      if (mpcPositionLineShift(s, o, f->verb) < 0) return failed(nullptr);
      break;
    case kRecordPartition:
      if (mpcFormChange(s, o, f, 0) < 0) return failed("mpcFormChange");
      // With a check request pending, the record holds check data and the verb is not read as a
      // position word.
      if (o->pendingControl) {
        if (mpccm402_SetCheckData(s, o, record) < 0) return failed("mpccm402_SetCheckData");
      } else if (mpcPositionPartition(s, o, f->verb) < 0) {
        return failed(nullptr);
      }
      break;
    default:
      mpStatus(s, MpStatusWord('2', '5', 0x41, 0x30));
      return failed(nullptr);
  }
  mpclg_Mark(o, "DolpWrite");
  mpclg_TrcWrite(o, f, record, o->recordLength);
  if (logCheck(s, o, 0xb0, 0xb3, "mpcwr000_write") < 0) return failed(nullptr);
  copyDeviceFormName(o);
  o->callerDate = f->dateRecord;
  // The caller's date record takes precedence; today's date is fetched only when none was given.
  if (!f->dateRecord && mpfdv_today(s, o->device, o->date) < 0) {
    mpStatus(s, MpStatusWord('0', '9', 0, 0));
    return failed("mpfdv_today");
  }
  if (mpcRecordWrite(s, o, f, record) < 0) {
    if (kind == kRecordPartition) clearPendingGroup(o);
    return failed("mpcRecordWrite");
  }
  if (kind == kRecordPartition) clearPendingGroup(o);
  mpcAnswer(o, f, o->writerValue);
  // The page call sets this bit, and the first record written successfully afterwards clears it. A
  // check request leaves it set because its record is measured, not printed.
  if (!o->pendingControl) o->pageFlags &= BYTE(~0x01);
  o->pendingControl = 0;
  o->checkMode = 0;  // check mode is one record long
  return 0;
}

int mpclb001_pgwrt(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* block) {
  if (o->printer->modelKind == MP_PRINTER_XML) {
    mpStatus(s, MpStatusWord('9', 'I', 0x10, 0x3d));
    MP_TRACE(s, "mpclb001_pgwrt", nullptr, 0);
    return -1;
  }
  mpclg_LogErrInit(o->log);
  const auto* b = static_cast<const BYTE*>(block);
  mpclg_TrcPage(o, f, b);
  MpLogTrc_PrintMethod(o, o->device, 2, b);
  if (logCheck(s, o, 0xb1, 0xb4, "mpclb001_pgwrt") < 0) return -1;
  clearPendingGroup(o);
  o->overlayChangeFlags = 0;
  if (!(o->openFlags & MP_OPEN_PAGE_CONTROL) || !o->pageControlCopy) {
    mpStatus(s, MpStatusWord('9', '0', 0x61, 0x30));
    MP_TRACE(s, "mpclb001_pgwrt", nullptr, 0);
    return -1;
  }
  o->callKind = kCallPage;
  WORD previous = 0, next = 0;
  // The old digits must be read before the 128-byte copy overwrites them; the merged word then
  // replaces the block's own at offset 36.
  std::memcpy(&previous, o->pageControlCopy + 36, 2);
  std::memcpy(&next, b + 36, 2);
  std::memcpy(o->pageControlCopy, b, 128);
  const WORD merged = mpcMergePageDigits(previous, next);
  std::memcpy(o->pageControlCopy + 36, &merged, 2);
  // Worked out before the form change, so the decision rests on the page as the caller left it.
  // Bit 0 of the block's first byte forces a page end even when nothing has been placed.
  const bool endPage = (b[0] & 1) || o->verticalPosition != 0 || o->pageHasContent;
  if (formNameBlank(o, f)) {
    DWORD noFormValue = 0;
    // Without a form name, the four bytes at offset 28 of the block go to the form change in place
    // of the 0 passed for a named form.
    std::memcpy(&noFormValue, b + 28, 4);
    o->currentFormName[0] = 0;
    if (mpcFormChange(s, o, f, noFormValue) < 0) return -1;
    o->pageFlags |= 0x02;
    if (endPage && mpccm231_pgskp(s, o) < 0) return -1;
  } else {
    // A changed form has ended the page before it was loaded; the same form
    // ends it by the block's rule.
    const int changed = mpcFormChange(s, o, f, 0);
    if (changed != 0 && changed != 1) return -1;
    if (changed == 0 && endPage && mpccm231_pgskp(s, o) < 0) return -1;
    o->pageFlags &= BYTE(~0x02);
  }
  o->pageEnded = 1;
  o->pageFlags |= 0x01;
  mpcAnswer(o, f, 0);
  return 0;
}

int mpclb002_ovchg(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* list) {
  mpclg_LogErrInit(o->log);
  mpclg_TrcFeedback(o, 7, f, 8, list, 136);
  if (logCheck(s, o, 0xb2, 0xb5, "MpLogTrc_SWrite") < 0) return -1;
  clearPendingGroup(o);
  o->overlayChangeFlags = 0;
  o->callKind = kCallOverlay;
  if ((o->verticalPosition != 0 || o->pageHasContent) && mpccm231_pgskp(s, o) < 0) {
    MP_TRACE(s, "mpccm231_pgskp", nullptr, 0);
    return -1;
  }
  const auto* l = static_cast<const BYTE*>(list);
  WORD count = 0;
  std::memcpy(&count, l, 2);
  // The record is filled only after this check, but the page in progress has already been ended by
  // then. Sixteen names of 8 bytes after an 8-byte head make the 136 bytes traced above.
  if (count > 16) {
    mpStatus(s, MpStatusWord('9', '0', 0x65, 0x30));
    MP_TRACE(s, "mpclb002_ovchg", nullptr, 0);
    return -1;
  }
  std::memset(o->overlayRecord, 0, MP_OVERLAY_RECORD_SIZE);
  const WORD nameLength = 520;
  std::memcpy(o->overlayRecord, &count, 2);
  std::memcpy(o->overlayRecord + 2, &nameLength, 2);
  // Names sit 8 bytes apart in the list and 520 apart in the record: the third moves from offset
  // 24 to offset 1048. The rest of each entry stays zero from the clearing above.
  for (int i = 0; i < count; ++i) std::memcpy(o->overlayRecord + 8 + i * 520, l + 8 + i * 8, 8);
  if (count > 0) {
    char* first = reinterpret_cast<char*>(o->overlayRecord + 8);
    // The blank test must come before the trimming, which turns the spaces into zero bytes and
    // would make a blank name look like a real one. Only the first name is trimmed; the others
    // keep their trailing spaces.
    if (std::memcmp(first, "        ", 8) != 0) o->overlayChangeFlags |= 0x01;
    for (int n = 7; n >= 0 && first[n] == ' '; --n) first[n] = 0;
  }
  if (o->pageControlCopy) std::memset(o->pageControlCopy + 60, 0, 4);
  o->pageEnded = 1;
  mpcAnswer(o, f, 0);
  return 0;
}

int mpclb003_lnwrt(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* line) {
  mpclg_LogErrInit(o->log);
  // The line starts with a 16-bit length that does not count itself, so a length of 80 traces 82
  // bytes. The line writer gets the same pointer, length included, and its result is returned as
  // it is.
  WORD length = 0;
  std::memcpy(&length, line, 2);
  mpclg_TrcFeedback(o, 8, f, 4, line, DWORD(length) + 2);
  if (logCheck(s, o, 0xb3, 0xb6, "mpclb003_lnwrt") < 0) return -1;
  clearPendingGroup(o);
  return mpcdt103_lndotwrt(s, o, f, line);
}
