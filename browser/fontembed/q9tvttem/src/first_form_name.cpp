// The first form name of a job's data file: its first line read, converted
// to Shift_JIS and cut by the form's delimiting rule.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "embed_texts.h"
#include "q9tvchcv/char_conv.h"
#include "q9tvttem/q9tvttem.h"
#include "texts.h"

namespace {

constexpr int kModule = TTEM_MODULE_FORM_FONTS;
// 383 bytes of text and the terminator.
constexpr int kLineSize = 384;
constexpr int kNameSize = TTEM_EMBED_PATH_MAX;

bool present(LPCSTR text) { return text && *text; }

// Code 2 has the low byte first and code 3 the high byte, as unit reads them.
bool isUcs2(int datacode) { return datacode == 2 || datacode == 3; }

// The 16-bit unit at p in the line's byte order.
unsigned unit(const char* p, int datacode) {
  // Unsigned bytes keep values from 0x80 up from being sign-extended. The bytes 41 00 give 0x0041
  // for code 2 and 0x4100 for code 3.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return datacode == 2 ? unsigned(b[0] | b[1] << 8) : unsigned(b[0] << 8 | b[1]);
}

// Writes two records, the line and then the detail, both with -19.
void logDataFileError(const char* line, const std::string& detail) {
  logErrorWithCode(kModule, __LINE__, -19, embedText(EmbedText::DataFileInvalid), line);
  EmbLogErrLv1(kModule, __LINE__, -19, detail.c_str());
}

// Modes 0 to 2: the line ends at the first delimiter.
int cutAtDelimiter(FORMINFO* fi, char* line) {
  char delimiter = fi->grpDelimitMode == 1 ? ' ' : fi->grpDelimitMode == 2 ? '\t' : char(fi->delimiter);
  // A form in mode 0 that sets no delimiter gets the vertical bar.
  if (fi->grpDelimitMode == 0 && delimiter == 0) delimiter = '|';
  // Searches only the text before the terminator: "FORM1|x" becomes "FORM1" and gives 5. A
  // delimiter in first place gives 0, an empty name that GetFirstFormName later refuses.
  char* found = static_cast<char*>(std::memchr(line, delimiter, std::strlen(line)));
  if (!found) {
    char shown[2] = {delimiter, 0};
    logDataFileError(line, std::string(embedText(EmbedText::NoDelimiter)) + shown);
    return -19;
  }
  *found = '\0';
  return int(found - line);
}

// The bytes of the line before its first carriage return or line feed
// (whole 16-bit units for UCS-2 lines).
int lineLength(FORMINFO* fi, const char* line, int size) {
  // Text of one-byte units also ends at a zero byte, and at size - 1 at the latest.
  if (!isUcs2(fi->datacode)) {
    int n = 0;
    while (n < size - 1 && line[n] && line[n] != '\r' && line[n] != '\n') ++n;
    return n;
  }
  // A zero byte is half of many UCS-2 characters and cannot end the line. The bound leaves a whole
  // unit free: for size 384, n is at most 382.
  int n = 0;
  while (n + 2 < size && unit(line + n, fi->datacode) != '\r' && unit(line + n, fi->datacode) != '\n') n += 2;
  return n;
}

// Modes 3 and 4: the first grpBytes bytes, without the blanks and zeros at
// their end (for UCS-2 in whole units, so that no character is cut).
int cutFixedLength(FORMINFO* fi, char* line, int size) {
  EmbLogInfoLv3(kModule, __LINE__, fi->grpBytes, embedText(EmbedText::GrpBytesLabel));
  // Refuses a length that the line buffer cannot hold, 384 and up, or a negative one, before it is
  // used as an index.
  if (fi->grpBytes > kLineSize - 1 || fi->grpBytes < 0) {
    logDataFileError(line, std::string(embedText(EmbedText::GrpBytesTooLarge)) + std::to_string(fi->grpBytes));
    return -19;
  }
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::BeforeCut), line);
  int n = lineLength(fi, line, size);
  if (n > fi->grpBytes) n = fi->grpBytes;
  if (isUcs2(fi->datacode)) {
    // An odd byte count is rounded down to whole units, 7 to 6.
    n &= ~1;
    while (n >= 2 && (unit(line + n - 2, fi->datacode) == ' ' || unit(line + n - 2, fi->datacode) == 0)) n -= 2;
    // Clears the rest of the line, which also gives the UCS-2 text a terminator of two zero bytes.
    std::memset(line + n, 0, size_t(size - n));
  } else {
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\0')) --n;
    line[n] = '\0';
  }
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::AfterCut), line);
  return n;
}

// Mode 5: the first non-empty name of the form-name list.
int firstListedName(FORMINFO* fi, char* line, int size) {
  // The line's own content is not used in this mode; it is overwritten with the name.
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::XmlData));
  const std::string names = fi->lpszFormNames ? fi->lpszFormNames : "";
  size_t start = 0;
  while (start < names.size() && names[start] == ';') ++start;
  // Leading semicolons are skipped first: ";;A;B" starts at 2 and ends at 3, which gives "A".
  // Without a further semicolon the name runs to the end of the list.
  const size_t end = names.find(';', start);
  const std::string first = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (first.empty()) {
    logErrorWithCode(kModule, __LINE__, -17, embedText(EmbedText::BadParameter), embedText(EmbedText::NoFormName));
    return -17;
  }
  // Leaves at least one byte of the cleared line after the name as its terminator.
  const size_t kept = std::min(first.size(), size_t(std::min(size, kLineSize) - 1));
  std::memset(line, 0, size_t(size));
  std::memcpy(line, first.data(), kept);
  return int(kept);
}

// Reads the first line (at most 383 bytes) into line; its length in bytes
// (for UCS-2 up to and with the line feed, in whole units), or -18, -19.
int readFirstLine(FORMINFO* fi, char* line) {
  FILE* file = TtemFileOpen(fi->lpszDataFile, "r", kModule, __LINE__);
  if (!file) {
    logErrorWithCode(kModule, __LINE__, -18, embedText(EmbedText::DataFileOpenFailed), fi->lpszDataFile);
    return -18;
  }
  const char* got = TtemFileGetString(line, kLineSize, file, kModule, __LINE__);
  std::fclose(file);
  if (!got) {
    EmbLogErrLv1(kModule, __LINE__, -19, embedText(EmbedText::FgetsFailed));
    return -19;
  }
  // UCS-2 text holds zero bytes, so its length comes from the line feed and not from strlen. The
  // caller must pass a zeroed buffer, or the search could find a feed in old bytes.
  const char* feed = static_cast<const char*>(std::memchr(line, '\n', kLineSize - 1));
  int length = feed ? int(feed - line) + 1 : kLineSize - 1;
  if (!isUcs2(fi->datacode)) length = int(std::strlen(line));
  // fgets stops right after the byte 0A. With code 2, "A" and a feed arrive as 41 00 0A, 3 bytes,
  // and the half unit is dropped to leave 2; with code 3 they arrive as 00 41 00 0A and all 4
  // stay.
  return isUcs2(fi->datacode) ? length & ~1 : length;
}

}  // namespace

// On entry outputLength is the size of the output buffer, on success the bytes written without the
// terminator. Returns 0 or -23.
TTEM_API int ConvertDataCode(FORMINFO* fi, char* input, int inputLength, char* output, int* outputLength) {
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::ConvertStarted));
  if (!fi || !input || !output || !outputLength || *outputLength < 1 || inputLength < 0) {
    EmbLogErrLv1(kModule, __LINE__, -23, embedText(EmbedText::BadParameter));
    return -23;
  }
  const int room = *outputLength - 1;
  // These codes are copied unconverted and cut to the room there is; input and output must not
  // overlap.
  if (fi->datacode == 0 || fi->datacode == 1) {
    const int n = std::min(inputLength, room);
    std::memcpy(output, input, size_t(n));
    output[n] = '\0';
    *outputLength = n;
    return 0;
  }
  const char* from = fi->datacode == 2 ? "UCS2LE" : fi->datacode == 3 ? "UCS2" : fi->datacode == 4 ? "UTF8" : nullptr;
  if (!from) {
    EmbLogErrLv1(kModule, __LINE__, fi->datacode, embedText(EmbedText::BadDataCode));
    return -23;
  }
  // Set before the converter is opened, so an empty input or a failed open leaves an empty text.
  output[0] = '\0';
  *outputLength = 0;
  if (inputLength <= 0) return 0;
  int status = 0;
  PrCvHandle* handle = PrCvStartCharConv("sjis", from, &status);
  if (!handle) {
    EmbLogErrLv1(kModule, __LINE__, status, embedText(EmbedText::ConvOpenFailed));
    return -23;
  }
  char* in = input;
  char* out = output;
  size_t inLeft = size_t(inputLength), outLeft = size_t(room);
  // The call moves out forward as it writes, and the distance from output is the length.
  const int converted = PrCvCharConv(handle, &in, &inLeft, &out, &outLeft, &status);
  // Ended before the result is tested, so the error path releases the handle too.
  PrCvEndCharConv(handle);
  // Only a negative result with a non-zero status is a failure; otherwise what was written so far
  // is kept.
  if (converted < 0 && status != 0) {
    EmbLogErrLv1(kModule, __LINE__, status, embedText(EmbedText::ConvFailed));
    return -23;
  }
  *outputLength = int(out - output);
  output[*outputLength] = '\0';
  return 0;
}

// Cuts the name in place and returns its length in bytes, 0 included, or a negative code.
TTEM_API int GetFormNameFromLine(FORMINFO* fi, char* line, int size) {
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::CutFormName));
  if (!fi || !line || size < 2) {
    EmbLogErrLv1(kModule, __LINE__, -17, embedText(EmbedText::BadParameter));
    return -17;
  }
  // The line is text of at most size - 1 bytes: every rule below may then
  // treat it as terminated.
  line[size - 1] = '\0';
  switch (fi->grpDelimitMode) {
    case 0:
    case 1:
    case 2:
      return cutAtDelimiter(fi, line);
    case 3:
    case 4:
      return cutFixedLength(fi, line, size);
    case 5:
      return firstListedName(fi, line, size);
    default:
      logErrorWithCode(kModule, __LINE__, -17, embedText(EmbedText::BadParameter),
                       embedText(EmbedText::BadDelimitMode));
      return -17;
  }
}

// The form must not be null and name must have room for kNameSize bytes; size is only written, and
// only on success.
TTEM_API int GetFirstFormName(FORMINFO* fi, char* name, int* size) {
  if (!present(fi->lpszDataFile)) {
    logErrorWithCode(kModule, __LINE__, -1003, embedText(EmbedText::BadParameter), embedText(EmbedText::NoDataFile));
    return -1003;
  }
  char line[kLineSize] = {};
  int length = readFirstLine(fi, line);
  if (length < 0) return length;
  EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::LineRead), line);
  EmbLogInfoLv3(kModule, __LINE__, fi->grpDelimitMode, embedText(EmbedText::DelimitModeLabel));
  EmbLogInfoLv3(kModule, __LINE__, fi->datacode, embedText(EmbedText::DataCodeLabel));
  char converted[kLineSize] = {};
  int convertedLength = kLineSize;
  int result = 0;
  // A fixed length counts bytes of the data as stored, so the cut comes before the conversion: 8
  // bytes of UCS-2 are 4 units, whatever they take in Shift_JIS. The other modes look for one-byte
  // delimiters or take a listed name, so they convert first.
  if ((fi->grpDelimitMode == 3 || fi->grpDelimitMode == 4) && fi->datacode >= 2 && fi->datacode <= 4) {
    EmbLogInfoLv3(kModule, __LINE__, embedText(EmbedText::FixedUnicode));
    length = GetFormNameFromLine(fi, line, kLineSize);
    if (length < 0) return length;
    result = ConvertDataCode(fi, line, length, converted, &convertedLength);
  } else {
    result = ConvertDataCode(fi, line, length, converted, &convertedLength);
    if (result == 0) result = GetFormNameFromLine(fi, converted, kLineSize);
    // A positive value is the cut's length, not an error; negative codes go on to the test below.
    if (result > 0) result = 0;
  }
  if (result != 0) return result;
  // Blanks are stripped at both ends: "  FORM1 " gives blanks 2 and kept 5.
  const char* start = converted;
  while (*start == ' ') ++start;
  const int blanks = int(start - converted);
  int kept = int(std::strlen(start));
  while (kept > 0 && start[kept - 1] == ' ') --kept;
  if (blanks > kNameSize - 1 || kept == 0) {
    // A first form name of blanks only names no form: no script would apply.
    logDataFileError(converted, embedText(EmbedText::BlankFirstName));
    return -19;
  }
  // A longer name is cut to fit with its terminator, not refused.
  if (kept > kNameSize - 1) kept = kNameSize - 1;
  std::memcpy(name, start, size_t(kept));
  name[kept] = '\0';
  *size = kept;
  return 0;
}
