// The library's operation log: every record goes to QalgObsWriteA with the
// module tag "PVST", the level, the event code of its shape and kind, and
// the items module number, line, then the number, the text, or the text
// before the number.
#include <cstdio>
#include <cstring>
#include <new>

#include "q9tvalog/operation_log.h"
#include "q9tvttem/q9tvttem.h"

namespace {

// Event codes by shape (rows) and kind (information, warning, error).
constexpr DWORD kNumberEvents[3] = {0x44015FB5, 0x84015FE7, 0xC4016019};
// Entry i is the number event of the same kind plus one, and the row below adds two: a warning is
// 0x84015FE7, 0x84015FE8 or 0x84015FE9 by shape.
constexpr DWORD kTextEvents[3] = {0x44015FB6, 0x84015FE8, 0xC401601A};
constexpr DWORD kNumberTextEvents[3] = {0x44015FB7, 0x84015FE9, 0xC401601B};

constexpr int kLevel1 = 1;
constexpr int kLevel2 = 2;
// The third level is 4, not 3: validRecord refuses a level of 3.
constexpr int kLevel3 = 4;

// Bounds the kind before a writer uses kind - 1 as an index into the three-entry event tables, so
// each writer must call it first.
bool validRecord(int level, int kind) {
  return (level == kLevel1 || level == kLevel2 || level == kLevel3) && kind >= TTEM_LOG_INFO && kind <= TTEM_LOG_ERROR;
}

// Keeps the bit pattern of negative numbers: a result of -9 is passed as 0xFFFFFFF7.
DWORD item(int value) { return static_cast<DWORD>(value); }

}  // namespace

// Returns -1 with nothing written for a bad level or kind; 0 says only that both were accepted,
// since the write's own result is not looked at.
TTEM_API int EmbLogObsWrite1(int level, int kind, int module, int line, int number) {
  if (!validRecord(level, kind)) return -1;
  // The 3 counts the type and value pairs that follow it and must change together with them.
  QalgObsWriteA(nullptr, QALG_TAG_PVST, item(level), kNumberEvents[kind - 1], 3, QALG_TYPE_4BYT, item(module),
                QALG_TYPE_4BYT, item(line), QALG_TYPE_4BYT, item(number));
  return 0;
}

TTEM_API int EmbLogObsWrite2(int level, int kind, int module, int line, LPCSTR text) {
  if (!validRecord(level, kind)) return -1;
  QalgObsWriteA(nullptr, QALG_TAG_PVST, item(level), kTextEvents[kind - 1], 3, QALG_TYPE_4BYT, item(module),
                QALG_TYPE_4BYT, item(line), QALG_TYPE_STRI, text);
  return 0;
}

TTEM_API int EmbLogObsWrite3(int level, int kind, int module, int line, int number, LPCSTR text) {
  if (!validRecord(level, kind)) return -1;
  // Four pairs here, as this shape carries both a text and a number.
  QalgObsWriteA(nullptr, QALG_TAG_PVST, item(level), kNumberTextEvents[kind - 1], 4, QALG_TYPE_4BYT, item(module),
                QALG_TYPE_4BYT, item(line), QALG_TYPE_STRI, text, QALG_TYPE_4BYT, item(number));
  return 0;
}

// Joins the two texts as "a, b" and writes them as one text record; a null text is shown as
// "(null)".
TTEM_API int EmbLogWriteStr2(int level, int kind, int module, int line, LPCSTR a, LPCSTR b) {
  if (!a) a = "(null)";
  if (!b) b = "(null)";
  // The 3 extra bytes are the comma, the blank and the terminator: "ab" and "cde" need 2 + 3 + 3 =
  // 8.
  const size_t size = std::strlen(a) + std::strlen(b) + 3;
  char* joined = new (std::nothrow) char[size];
  if (!joined) return -1;
  std::snprintf(joined, size, "%s, %s", a, b);
  const int result = EmbLogObsWrite2(level, kind, module, line, joined);
  // The joined text lives only until the write returns, and is freed whether or not the record was
  // accepted.
  delete[] joined;
  return result;
}

// Defines four overloads under one name; the type of the third argument, and whether there is a
// fourth, picks the shape. The macro expands to whole function definitions, so its uses take no
// semicolon.
#define TTEM_LOG_FAMILY(name, level, kind)                                                                           \
  TTEM_API int name(int module, int line, int number) { return EmbLogObsWrite1(level, kind, module, line, number); } \
  TTEM_API int name(int module, int line, LPCSTR text) { return EmbLogObsWrite2(level, kind, module, line, text); }  \
  TTEM_API int name(int module, int line, int number, LPCSTR text) {                                                 \
    return EmbLogObsWrite3(level, kind, module, line, number, text);                                                 \
  }                                                                                                                  \
  TTEM_API int name(int module, int line, LPCSTR a, LPCSTR b) {                                                      \
    return EmbLogWriteStr2(level, kind, module, line, a, b);                                                         \
  }
TTEM_LOG_FAMILY(EmbLogInfoLv1, kLevel1, TTEM_LOG_INFO)
TTEM_LOG_FAMILY(EmbLogWarnLv1, kLevel1, TTEM_LOG_WARNING)
TTEM_LOG_FAMILY(EmbLogErrLv1, kLevel1, TTEM_LOG_ERROR)
TTEM_LOG_FAMILY(EmbLogInfoLv2, kLevel2, TTEM_LOG_INFO)
TTEM_LOG_FAMILY(EmbLogWarnLv2, kLevel2, TTEM_LOG_WARNING)
TTEM_LOG_FAMILY(EmbLogErrLv2, kLevel2, TTEM_LOG_ERROR)
TTEM_LOG_FAMILY(EmbLogInfoLv3, kLevel3, TTEM_LOG_INFO)
TTEM_LOG_FAMILY(EmbLogWarnLv3, kLevel3, TTEM_LOG_WARNING)
TTEM_LOG_FAMILY(EmbLogErrLv3, kLevel3, TTEM_LOG_ERROR)
