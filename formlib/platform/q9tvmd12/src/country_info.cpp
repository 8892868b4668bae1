// The five built-in country records, the choice of the current one from the
// profile, and the lead-byte rules of each country's double-byte code.
#include <atomic>
#include <cstring>
#include <string>

#include "country_ja.h"
#include "country_records.h"
#include "q9tvmd12/q9tvmd12.h"
#include "w32base/w32base.h"

namespace md12 {
namespace {

// Texts of one built-in record, in the country's own code.
struct RecordTexts {
  WORD code;
  const char* codeText;
  const char* status[MD_STATUS_COUNT];
  const char* printBox[MD_PRINTBOX_COUNT];
  const char* gothic;
};

const char* japaneseText(unsigned id) {
  for (unsigned i = 0; i < kCountryJa_count; ++i) {
    if (kCountryJa[i].id == id) return kCountryJa[i].text;
  }
  return "";
}

RecordTexts japaneseTexts() {
  RecordTexts t{81, "81", {}, {}, japaneseText(15)};
  for (unsigned i = 0; i < MD_STATUS_COUNT; ++i) t.status[i] = japaneseText(i);
  for (unsigned i = 0; i < MD_PRINTBOX_COUNT; ++i) t.printBox[i] = japaneseText(MD_STATUS_COUNT + i);
  return t;
}

// The other records are written as bytes of GB2312 (86), Big5 (886) and the
// Korean code (82), with the text they stand for beside them.
const RecordTexts kChina = {
    86,
    "86",
    {"\xA1\xA1",          // U+3000
     "\xB2\xE5\xC8\xEB",  // 插入
     "\xA1\xA1\xA1\xA1",  // two U+3000
     "Alphabetic", "Numeric   ", "          ", "EDIT", "COPY", "PASTE", "Access Now...", "\xCB\xCE\xCC\xE5"},  // 宋体
    {"Kestrelix", "Printing", "Cancel", "\xCB\xCE\xCC\xE5"},
    "\xBA\xDA\xCC\xE5"};  // 黑体
const RecordTexts kTaiwan = {
    886,
    "886",
    {"\xA1\x40",  // U+3000
     "INS", "   ", "Alphabetic", "Numeric   ", "          ", "EDIT", "COPY", "PASTE", "Access Now...", "Courier New"},
    {"Kestrelix", "Printing", "Cancel", "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9"},  // 新細明體
    "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9"};
const RecordTexts kKorea = {82,
                            "82",
                            {"\xA1\xA1",                          // U+3000
                             "\xBB\xF0\xC0\xD4",                  // 삽입
                             "\xA1\xA1\xA1\xA1",                  // two U+3000
                             "\xBF\xB5\xC0\xDA",                  // 영자
                             "\xBC\xFD\xC0\xDA",                  // 숫자
                             "    ",                              // four spaces
                             "\xC6\xED\xC1\xFD",                  // 편집
                             "\xBA\xB9\xBB\xE7",                  // 복사
                             "\xBA\xD9\xBF\xA9\xB3\xD6\xB1\xE2",  // 붙여넣기
                             "\xC5\xEB\xBD\xC5\xC1\xDF",          // 통신중
                             "Courier New"},
                            {"\xC0\x45\xC7\xA5\xC0\xCE\xBC\x81\x45",  // stored as the bytes given
                             "\xC0\xCE\xBC\xE2\xC1\xDF...",           // 인쇄중...
                             "\xC3\x81\x45\xD2",                      // stored as the bytes given
                             "Courier New"},
                            "FixedSys"};
const RecordTexts kDefault = {1,
                              "1",
                              {"  ", "INS", "   ", "Alphabetic", "Numeric   ", "          ", "EDIT", "COPY", "PASTE",
                               "Access Now...", "Courier New"},
                              {"Kestrelix", "Printing", "Cancel", "Courier New"},
                              "FixedSys"};

void copyText(char* to, size_t size, const char* text) {
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(to, text, n);
  to[n] = 0;
}

MdCountryRecord recordOf(const RecordTexts& t) {
  MdCountryRecord r{};
  r.countryCode = t.code;
  copyText(r.codeText, sizeof r.codeText, t.codeText);
  for (unsigned i = 0; i < MD_STATUS_COUNT; ++i) copyText(r.statusTexts[i], MD_TEXT_SIZE, t.status[i]);
  for (unsigned i = 0; i < MD_PRINTBOX_COUNT; ++i) copyText(r.printBoxTexts[i], MD_TEXT_SIZE, t.printBox[i]);
  copyText(r.gothicFace, sizeof r.gothicFace, t.gothic);
  return r;
}

constexpr int kRecordCount = 5;
constexpr int kDefaultIndex = kRecordCount - 1;

const MdCountryRecord* builtInRecords() {
  static const MdCountryRecord records[kRecordCount] = {recordOf(japaneseTexts()), recordOf(kChina), recordOf(kTaiwan),
                                                        recordOf(kKorea), recordOf(kDefault)};
  return records;
}

// The table index of the record chosen last; -1 until the first choice.
std::atomic<int> currentIndex{-1};

// The profile's "iCountry" as a number: each character counts with its low
// four bits at the power of ten of its place.
unsigned profileCountryNumber() {
  char text[16] = "";
  GetProfileStringA("intl", "iCountry", "", text, sizeof text);
  unsigned number = 0;
  for (const char* p = text; *p; ++p) number = number * 10 + (static_cast<unsigned char>(*p) & 0x0F);
  return number;
}

int indexOfCode(unsigned number) {
  const MdCountryRecord* records = builtInRecords();
  for (int i = 0; i < kDefaultIndex; ++i) {
    if (records[i].countryCode == number) return i;
  }
  return kDefaultIndex;
}

}  // namespace

void chooseFromProfile(MdCountryRecord* copy) {
  const unsigned number = profileCountryNumber();
  const int index = indexOfCode(number);
  currentIndex.store(index);
  if (!copy) return;
  *copy = builtInRecords()[index];
  copy->countryCode = static_cast<WORD>(number);
  for (unsigned i = 0; i < MD_STATUS_COUNT; ++i)
    copy->statusLengths[i] = static_cast<DWORD>(std::strlen(copy->statusTexts[i]));
  for (unsigned i = 0; i < MD_PRINTBOX_COUNT; ++i)
    copy->printBoxLengths[i] = static_cast<DWORD>(std::strlen(copy->printBoxTexts[i]));
  copy->gothicFaceLength = static_cast<DWORD>(std::strlen(copy->gothicFace));
}

const MdCountryRecord& currentRecord() {
  // The first choice is made at the first question rather than inside the
  // loader: a library linked at load time is attached before the program has
  // its settings in place.
  if (currentIndex.load() < 0) chooseFromProfile(nullptr);
  return builtInRecords()[currentIndex.load()];
}

}  // namespace md12

ZUN_EXPORT void MdwGetCountryInfo(MdCountryRecord* record) { md12::chooseFromProfile(record); }

ZUN_EXPORT WORD MdfGetCountryCode(void) { return md12::currentRecord().countryCode; }

ZUN_EXPORT WORD MdfGetUcs2DoubleSpace(void) { return 0x3000; }

ZUN_EXPORT int MdwGetCharType(const BYTE* byte) {
  const BYTE b = *byte;
  if (b < 0x20) return MD_CHAR_CONTROL;
  bool lead = false;
  switch (md12::currentRecord().countryCode) {
    case 81:  // Shift-JIS; 0xFD to 0xFF count as lead bytes too
      lead = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
      break;
    case 82:
      lead = b >= 0xA1 && b <= 0xFE;
      break;
    case 86:
    case 852:
    case 886:
      lead = b >= 0x80;
      break;
    default:
      break;
  }
  return lead ? MD_CHAR_LEAD : MD_CHAR_SINGLE;
}
