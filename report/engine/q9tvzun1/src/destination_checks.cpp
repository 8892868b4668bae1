// Value checks of destination-related option values and data-record
// attributes, the association tables and the result codes of the
// destination attribute files.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine.h"
#include "q9tvalog/operation_log.h"
#include "q9tvscr1/script.h"
#include "w32base/w32base.h"

// Judges option values and record attributes by a check type and answers with PRMA result codes.
// PrMACheckParam and PrMACheckAttribute clean the text with PrMACleanValue, then compare it with a
// word list, a number range or a form, or try to open the file it names. PrMAGetDolmCopyG and
// SubPrSetAtPos also hand back the converted numbers. Windows errors and script states are mapped
// to the same codes, and dwInternalErrorLogMsgNo derives log message numbers from them.
const PrAssocStr PrMACmpctTypeNumAssocTable[5] = {{"NO", 1}, {"2E", 2}, {"4H", 4}, {"4V", 4}, {nullptr, 1}};
const PrAssocStr PrMAPrintSideNumAssocTable[3] = {{"N", 1}, {"Y", 2}, {nullptr, 1}};
const PrAssocStr PrMASideChangeAssocTable[3] = {{"0", 0}, {"1", 1}, {nullptr, 0}};

namespace {

// The closing nullptr is what stops inList, so each of these lists needs one.
const char* const kPrintBins[] = {"CF", "H1", "H2", "H3", "H4", "MA", "NO", "AT", nullptr};
const char* const kYesNo[] = {"YES", "NO", nullptr};
const char* const kArchiveSearch[] = {"FOLDER", "NO", "YES", nullptr};
const char* const kArchiveMail[] = {"SERVER", "NO", "ENTRY", "FILE", nullptr};
const char* const kPdfEmbed[] = {"FONT", "VUD", "USER", "FONT+VUD", "FONT+USER", "VUD+USER", "ALL", "NONE", nullptr};
const char* const kPrintSides[] = {"SINGLE", "BOTH", "SINGLEFOLLOW", "BOTHFOLLOW", nullptr};
const char* const kOutputScales[] = {"A3", "A4", "A5", "A6", "B4", "B5", "PS", "LT", "LG", "OT", nullptr};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimBlanks(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool inList(const std::string& word, const char* const* list) {
  for (; *list; ++list)
    if (strcasecmp(word.c_str(), *list) == 0) return true;
  return false;
}

// Empty text and signs are refused, which is why PrMAIsNumberIn accepts neither "" nor "+5".
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Counts commas, so empty text is one part and "a,,b" is three.
int partCount(const std::string& text) {
  int parts = 1;
  for (char c : text) parts += c == ',';
  return parts;
}

// "2359" passes, while "2400" fails because 24 is above 23.
bool isHourMinute(const std::string& text) {
  return text.size() == 4 && allDigits(text) && PrMAIsNumberIn(text.substr(0, 2), 0, 23) &&
         PrMAIsNumberIn(text.substr(2, 2), 0, 59);
}

// Seven digits are an hour and minute with a three-digit number behind them: "1230045" is checked
// as 12, 30 and 045.
bool isHoldResumeTime(const std::string& text) {
  if (text.size() == 4) return isHourMinute(text);
  return text.size() == 7 && isHourMinute(text.substr(0, 4)) && PrMAIsNumberIn(text.substr(4), 0, 999);
}

// One leading '!' is allowed, so "!5" passes; "!" alone leaves empty text and fails.
bool isCopies(const std::string& text) { return PrMAIsNumberIn(text[0] == '!' ? text.substr(1) : text, 1, 999); }

// An existing file, not a folder, that opens for reading.
int checkReadableFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PRMA_NOT_FOUND : PrMAWin32ErrorCode(error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PRMA_FAILED;
  // Opened just to prove that reading is possible, which the attributes do not show. The sharing
  // flags admit a file that others have open for reading or writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return PrMAWin32ErrorCode(GetLastError());
  CloseHandle(file);
  return PRMA_OK;
}

bool checkWord(DWORD checkType, const std::string& v) {
  switch (checkType) {
    case PRMA_CHECK_ARCHIVE_DATE:
      return v.size() == 8 && allDigits(v);
    case PRMA_CHECK_HOLD_TIME:
      return isHoldResumeTime(v);
    case PRMA_CHECK_COPIES:
      return !v.empty() && isCopies(v);
    case PRMA_CHECK_TWO_PARTS:
      return partCount(v) <= 2;
    case PRMA_CHECK_THREE_PARTS:
      return partCount(v) <= 3;
    case PRMA_CHECK_PDF_EMBED:
      return inList(v, kPdfEmbed);
    case PRMA_CHECK_PRINT_BIN:
      return inList(v, kPrintBins);
    case PRMA_CHECK_NUMBER_9999:
      return PrMAIsNumberIn(v, 0, 9999);
    case PRMA_CHECK_YES_NO:
      return inList(v, kYesNo);
    case PRMA_CHECK_ARCHIVE_SEARCH:
      return inList(v, kArchiveSearch);
    case PRMA_CHECK_ARCHIVE_MAIL:
      return inList(v, kArchiveMail);
    case PRMA_CHECK_NOT_EMPTY:
      return !v.empty() && v[0] != ',';
    case PRMA_CHECK_ARCHIVE_TIME:
      return isHourMinute(v);
    case PRMA_CHECK_NUMBER_99:
      return PrMAIsNumberIn(v, 1, 99);
    case PRMA_CHECK_PRINT_SIDE:
      return inList(v, kPrintSides);
    case PRMA_CHECK_OUTPUT_SCALE:
      return inList(v, kOutputScales);
    // Just the form and the limits matter here; the converted coordinates are dropped.
    case PRMA_CHECK_POSITION: {
      long x = 0, y = 0;
      return SubPrSetAtPos(v.c_str(), &x, &y) == 0;
    }
    case PRMA_CHECK_TEXT_64:
      return v.size() <= 64;
    // A check type not listed above refuses every value.
    default:
      return false;
  }
}

// One coordinate: up to 3 digits, optionally a point and up to 3 more
// (further ones ignored), then "i" or "m". Thousandths of the unit.
bool parseCoordinate(const char*& p, long* thousandths, char* unit) {
  long whole = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 3) return false;
    whole = whole * 10 + (*p++ - '0');
  }
  long fraction = 0;
  int fractionDigits = 0;
  if (*p == '.') {
    ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (fractionDigits < 3) fraction = fraction * 10 + (*p - '0'), ++fractionDigits;
  }
  // Fills the fraction up to thousandths: "1.5m" has the fraction 5, which becomes 500, and the
  // result is 1500.
  for (; fractionDigits < 3; ++fractionDigits) fraction *= 10;
  if (*p != 'i' && *p != 'm') return false;
  *unit = *p++;
  *thousandths = whole * 1000 + fraction;
  return true;
}

// Inches rounded to 1/100 (at most 22.5), millimetres to 1/10 (at most
// 571.5), then twips rounded half up; -1 above the limit.
long twips(long thousandths, char unit) {
  if (unit == 'i') {
    // 1.5 inches arrive as 1500, become 150 hundredths, and give (150 * 1440 + 50) / 100 = 2160
    // twips.
    const long hundredths = (thousandths + 5) / 10;
    return hundredths > 2250 ? -1 : (hundredths * 1440 + 50) / 100;
  }
  const long tenths = (thousandths + 50) / 100;
  // An inch is 254 tenths of a millimetre; doubling both sides lets the half be added as a whole
  // number. 10 mm are 100 tenths and give (288000 + 254) / 508 = 567.
  return tenths > 5715 ? -1 : (tenths * 1440 * 2 + 254) / 508;
}

bool parseTwips(const char*& p, long* value) {
  *value = 0;
  // An omitted coordinate counts as 0 and leaves p where it is, so that the caller finds its comma
  // there.
  if (*p < '0' || *p > '9') return true;  // left empty
  long thousandths = 0;
  char unit = 0;
  if (!parseCoordinate(p, &thousandths, &unit)) return false;
  *value = twips(thousandths, unit);
  return *value >= 0;
}

}  // namespace

// NULL becomes empty text. Blanks are removed outside and inside one pair of quotes, so ' " A4 " '
// yields A4; a second pair would stay.
std::string PrMACleanValue(const char* value) {
  std::string text = trimBlanks(value ? value : "");
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = trimBlanks(text.substr(1, text.size() - 2));
  return text;
}

bool PrMAIsNumberIn(const std::string& text, long low, long high) {
  if (!allDigits(text)) return false;
  // strtoll sets errno on overflow but does not clear it, so an older error would otherwise make a
  // good number fail.
  errno = 0;
  const long long n = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0 && n >= low && n <= high;
}

int PrMAWin32ErrorCode(DWORD error) {
  switch (error) {
    case 8:
    case 14:
    case 84:
    case 1130:
      return PRMA_NO_MEMORY;
    case 4:
    case 36:
    case 100:
    case 147:
    case 155:
    case 164:
    case 170:
    case 1450:
    case 1721:
      return PRMA_NO_RESOURCES;
    case 2:
    case 3:
      return PRMA_NOT_FOUND;
    case 5:
      return PRMA_ACCESS_DENIED;
    case 32:
      return PRMA_SHARING;
    case 39:
    case 112:
      return PRMA_DISK_FULL;
    default:
      return PRMA_FAILED;
  }
}

// States without a case of their own count as a bad value, unlike unknown Windows errors, which
// become PRMA_FAILED.
int PrMAScriptStateCode(int state) {
  switch (state) {
    case SCRIPT_STATE_FILE_ACCESS:
      return PRMA_FAILED;
    case SCRIPT_STATE_WRITE_DENIED:
      return PRMA_SHARING;
    case SCRIPT_STATE_NO_FILE:
      return PRMA_NOT_FOUND;
    case SCRIPT_STATE_NO_MEMORY:
      return PRMA_NO_MEMORY;
    case SCRIPT_STATE_NO_RESOURCES:
      return PRMA_NO_RESOURCES;
    case SCRIPT_STATE_DISK_FULL:
      return PRMA_DISK_FULL;
    case SCRIPT_STATE_ACCESS_DENIED:
      return PRMA_ACCESS_DENIED;
    default:
      return PRMA_BAD_VALUE;
  }
}

DWORD dwInternalErrorLogMsgNo(int code) {
  if (code == PRMA_NO_MEMORY) return 0xC401057D;
  if (code > PRMA_NO_DRIVER || code < PRMA_NOT_ALLOWED) return 0xC401057C;
  // The numbers rise by one as the code falls by one: within the accepted range, -3 gives
  // 0xC401057E. Codes outside it share the first number.
  return 0xC401057C + static_cast<DWORD>(-code - 1);
}

void PrMALogRecord(DWORD event, WORD module, DWORD line, DWORD detail, const char* text) {
  // Kept and put back so that a caller can write the log record first and still read the error
  // that led to it.
  const DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_ERROR, event, 4, QALG_TYPE_2BYT, DWORD(module), QALG_TYPE_2BYT, line,
                QALG_TYPE_4BYT, detail, QALG_TYPE_STRI, text ? text : "");
  SetLastError(kept);
}

// The first match wins, and exact chooses between comparing with and without case. A NULL key
// finds the entry without a word, which closes the tables above, provided that count includes it.
const PrAssocStr* PrAssocStrGetData(const PrAssocStr* table, int count, const char* key, int exact) {
  if (!table || count < 1) return nullptr;
  for (int i = 0; i < count; ++i) {
    const char* word = table[i].pStr;
    if (!key) {
      if (!word) return &table[i];
    } else if (word && (exact ? std::strcmp(word, key) : strcasecmp(word, key)) == 0) {
      return &table[i];
    }
  }
  return nullptr;
}

int PrMACheckParam(DWORD checkType, const char* value) {
  if (!value) return PRMA_BAD_VALUE;
  const std::string v = PrMACleanValue(value);
  switch (checkType) {
    case 0x1:
    case 0x2:
    case 0x4:
    case 0x8:
    case 0x10:
    case PRMA_CHECK_FILE:
      // File checks return the reason for a failure, such as not found or access denied, where the
      // other checks answer with PRMA_BAD_VALUE.
      return checkReadableFile(v);
    default:
      break;
  }
  return checkWord(checkType, v) ? PRMA_OK : PRMA_BAD_VALUE;
}

int PrMACheckAttribute(DWORD kind, const char* value) {
  if (!value) return PRMA_BAD_VALUE;
  const std::string v = PrMACleanValue(value);
  // An attribute left empty is accepted, although a NULL pointer is not.
  if (v.empty() || kind == 0) return PRMA_OK;
  bool allowed = false;
  switch (kind) {
    case PRMA_CHECK_PRINT_BIN:
      allowed = inList(v, kPrintBins);
      break;
    case PRMA_CHECK_NUMBER_999:
      allowed = PrMAIsNumberIn(v, 1, 999);
      break;
    case PRMA_CHECK_PRINT_SIDE:
      allowed = inList(v, kPrintSides);
      break;
    default:
      // An unknown kind is a bad value, whereas a known kind with a wrong word or number gives
      // PRMA_NOT_ALLOWED.
      return PRMA_BAD_VALUE;
  }
  return allowed ? PRMA_OK : PRMA_NOT_ALLOWED;
}

// copies is written only on success; the range check keeps the number within a WORD.
int PrMAGetDolmCopyG(const char* value, WORD* copies) {
  if (!value || !copies) return PRMA_BAD_VALUE;
  const std::string v = PrMACleanValue(value);
  if (!PrMAIsNumberIn(v, 1, 999)) return PRMA_BAD_VALUE;
  *copies = static_cast<WORD>(std::atoi(v.c_str()));
  return PRMA_OK;
}

// Reads "x,y" into twips: "1i,10m" gives 1440 and 567. One side may be left out and becomes 0, but
// "," alone is refused. Blanks are allowed at both ends, not around the comma. The outputs stay
// unchanged on failure.
int SubPrSetAtPos(const char* text, long* x, long* y) {
  if (!text || !x || !y) return -1;
  const char* p = text;
  while (isBlank(*p)) ++p;
  const bool xGiven = *p >= '0' && *p <= '9';
  long xTwips = 0, yTwips = 0;
  // The comma is looked at after the first coordinate has parsed, because parseTwips moves p up to
  // it.
  if (!parseTwips(p, &xTwips) || *p++ != ',') return -1;
  const bool yGiven = *p >= '0' && *p <= '9';
  if (!parseTwips(p, &yTwips) || (!xGiven && !yGiven)) return -1;
  while (isBlank(*p)) ++p;
  if (*p) return -1;
  *x = xTwips;
  *y = yTwips;
  return 0;
}
