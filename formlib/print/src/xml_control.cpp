// The XML output control: an XML output does not print; its records, its
// read requests and the control records "XMEM", "XINF" and "XFIL" go to
// the XML back-end through the output's XML information (DITBL::xml).
#include <cstring>

#include "engine.h"

namespace {

constexpr char kWriterName[] = "pmd";

DWORD ccStatus(BYTE site) { return MpStatusWord('C', 'C', site, 0x30); }

// The XML control records serve XML outputs; on other outputs they are
// accepted without effect, and their record is not read.
bool isXml(const MpOutput* o) { return o->printer->modelKind == MP_PRINTER_XML; }

// The request's form name and the record's name (feedback bytes 2-7, in a
// zeroed 16-byte field), and the record of the call.
void takeRequest(MpOutput* o, MpFeedbackArea* f, void* record) {
  MpXmlInfo& x = o->device->xml;
  std::memcpy(x.formName, f->formName, sizeof x.formName);
  std::memset(x.value, 0, sizeof x.value);
  std::memcpy(x.value, f->recordName, 6);
  x.record = record;
  x.recordLength = o->recordLength;
}

bool present(const char* name) { return name && name[0]; }
bool acceptedConversion(const char* name) {
  return std::strcmp(name, "EJ_UNICODE") == 0 || std::strcmp(name, "EJ_UNIVUD") == 0;
}

// Reads and writes of an output with Unicode text fields need one of the
// accepted conversion names.
bool conversionNameMissing(const DITBL* d) {
  return d->unicodeSwitch == 1 && !(present(d->unicodeNames[1]) && acceptedConversion(d->unicodeNames[1]));
}

}  // namespace

int mpcwr_unichk(const DITBL* d) {
  if (d->unicodeSwitch == 0) return 0;
  for (const char* name : d->unicodeNames)
    if (!present(name)) return -1;
  return acceptedConversion(d->unicodeNames[1]) ? 1 : -1;
}

int mpcXmlOpen(MpStatusContext* s, MpOutput* o) {
  DITBL* d = o->device;
  MpXmlInfo& x = d->xml;
  std::memset(&x, 0, sizeof x);
  std::memset(x.formName, ' ', sizeof x.formName);
  const DolpEnvRecord* env = o->environment;
  const BYTE settings[4] = {BYTE(env->designView == 1 ? 0 : 2), 1, o->codeOption, d->outputCodeSystem};
  std::memcpy(x.settings, settings, sizeof settings);
  x.recordCodeKind = d->recordCodeSystem;
  x.moreSettings[0] = o->recordSwitch;
  x.moreSettings[1] = (d->controlFlags & 0x20) ? 0 : 1;
  x.moreSettings[3] = env->boxCharacter;
  x.moreSettings[4] = o->useInitialValue != 1;
  x.moreSettings[5] = (o->openFlags & MP_OPEN_COLOUR_LIST) ? 1 : 0;
  x.formFolder = env->formFolder;
  // The writer is named by the environment's media folder text; the
  // record keeps its own text (the folder also serves background images).
  x.writerName = env->mediaFolder[0] ? env->mediaFolder : kWriterName;
  x.modeBytes[0] = BYTE(env->designOption);
  x.modeBytes[1] = BYTE(env->designView);
  std::memcpy(x.detailBytes, d->barcodeFnc, sizeof x.detailBytes);
  x.fieldAttributes = o->fieldAttributes;
  x.options[0] = d->barcodeLengthMode;
  x.options[1] = d->qrLengthMode;
  x.unicodeCheck = d->unicodeSwitch;
  o->deviceBlock = mpfxl000_open(s, d);
  if (o->deviceBlock) return 0;
  MP_TRACE(s, "mpcxl000_open", "mpfxl000_open", 0);
  return -1;
}

int mpcXmlClose(MpStatusContext* s, MpOutput* o) {
  const int r = mpfxl000_close(s, o->device, o->deviceBlock);
  o->deviceBlock = nullptr;
  if (r < 0) MP_TRACE(s, "mpcxl000_close", "mpfxl000_close", 0);
  return r;
}

int mpcXmlWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record) {
  if (conversionNameMissing(o->device)) {
    mpStatus(s, MpStatusWord('9', 'O', 0xB1, 0x0F));
    MP_TRACE(s, "mpcxl000_write", "mpcwr_unichk", 0);
    return -1;
  }
  takeRequest(o, f, const_cast<void*>(record));
  if (mpfxl001_write(s, o->device, o->deviceBlock) == 0) return 0;
  MP_TRACE(s, "mpcxl000_write", "mpfxl001_write", 0);
  return -1;
}

int mpcXmlRead(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data) {
  if (conversionNameMissing(o->device)) {
    mpStatus(s, MpStatusWord('9', 'O', 0xB0, 0x0F));
    MP_TRACE(s, "mpcxl000_read", "mpcwr_unichk", 0);
    return -1;
  }
  takeRequest(o, f, data);
  if (mpfxl000_read(s, o->device, o->deviceBlock) == 0) return 0;
  MP_TRACE(s, "mpcxl000_read", "mpfxl000_read", 0);
  return -1;
}

// "XMEM": the record is MpMemoryBlockRecord {length, address}.
int mpcxl314_setmem(MpStatusContext* s, MpOutput* o, const BYTE* record) {
  if (!isXml(o)) return 0;
  const auto* block = reinterpret_cast<const MpMemoryBlockRecord*>(record);
  const BYTE site = !block ? 0x90 : block->length == 0 ? 0x91 : !block->address ? 0x92 : 0;
  if (site) {
    mpStatus(s, ccStatus(site));
    MP_TRACE(s, "mpcxl314_setmem", nullptr, 0);
    return -1;
  }
  MpXmlInfo& x = o->device->xml;
  x.memory = static_cast<BYTE*>(const_cast<void*>(block->address));
  x.memorySize = block->length;
  x.memoryMode = 1;
  x.memorySupplied = 1;
  return 0;
}

// "XINF": the record receives the file name (520 bytes), the value (16)
// and the result byte at 0, 520 and 536.
int mpcxl315_getinf(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record) {
  if (!isXml(o)) return 0;
  if (!record) {
    mpStatus(s, ccStatus(0x93));
    MP_TRACE(s, "mpcwr315_getxmlinf", nullptr, 0);
    return -1;
  }
  MpXmlInfo& x = o->device->xml;
  std::memcpy(x.formName, f->formName, sizeof x.formName);
  auto* out = const_cast<BYTE*>(record);
  x.fileNameOut = reinterpret_cast<char*>(out);
  x.valueOut = reinterpret_cast<char*>(out + MP_XML_FILE_NAME_SIZE);
  x.resultOut = out + MP_XML_FILE_NAME_SIZE + MP_XML_VALUE_SIZE;
  if (mpfxl003_xinf(s, o->device, o->deviceBlock) == 0) return 0;
  MP_TRACE(s, "mpcxl315_getinf", "mpfxl003_xinf", 0);
  return -1;
}

// "XFIL": the file name of the document, trailing blanks removed; refused
// once the document is started and for a name that does not fit.
int mpcxl316_setxfile(MpStatusContext* s, MpOutput* o, const BYTE* record) {
  if (!isXml(o)) return 0;
  MpXmlInfo& x = o->device->xml;
  size_t length = record ? o->recordLength : 0;
  while (length && record[length - 1] == ' ') --length;
  if (x.started || !record || length >= sizeof x.fileName) {
    mpStatus(s, ccStatus(0x90));
    MP_TRACE(s, "mpcxl316_setxfile", nullptr, 0);
    return -1;
  }
  std::memcpy(x.fileName, record, length);
  x.fileName[length] = 0;
  return 0;
}
