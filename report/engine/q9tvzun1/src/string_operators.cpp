// The string operators of M items. Text is copied in whole characters of
// the run's input code, and each segment loses its trailing blanks.
#include "string_operators.h"

#include <cstring>

#include "case_operator.h"
#include "script_text.h"

namespace {

constexpr int kNoMemory = 10;
constexpr int kBadArgument = 175;
constexpr int kMalformed = 304;
constexpr size_t kTextRoom = 2000;
constexpr const char* kWord = "CONNECTSTR";

int expect(char** p, char c) {
  zunscript::skipBlanks(*p);
  if (**p != c) return kMalformed;
  ++*p;
  zunscript::skipBlanks(*p);
  return 0;
}

int SubMakeConnectStrTbl(char** p, UsrRec* item, int nameLength) {
  ZunConnectStrTbl** link = &item->pConnectStrTbl;
  int parts = 0;
  for (;; ++parts) {
    auto* node = static_cast<ZunConnectStrTbl*>(Pvfralloc(sizeof(ZunConnectStrTbl)));
    if (!node) return kNoMemory;
    *link = node;
    link = &node->pNext;
    int kind = 0;
    if (const int rc =
            SubSkipParameter(p, CASE_KIND_LITERAL | CASE_KIND_ITEM | CASE_KIND_SPACE, nameLength, node->caText, &kind))
      return rc;
    zunscript::skipBlanks(*p);
    if (**p != ',') break;
    ++*p;
    zunscript::skipBlanks(*p);
  }
  if (parts < 1) return kMalformed;
  if (const int rc = expect(p, ')')) return rc;
  return **p == '\0' ? 0 : kMalformed;
}

}  // namespace

int MakeConnectStrTbl(char* text, char** end, UsrRec* item, int nameLength) {
  if (!text || !end || !item || std::strncmp(text, kWord, std::strlen(kWord)) != 0) return kBadArgument;
  if (std::strlen(text) > kTextRoom) return kMalformed;
  char* p = text + std::strlen(kWord);
  int rc = expect(&p, '(');
  if (rc == 0) rc = SubMakeConnectStrTbl(&p, item, nameLength);
  if (rc != 0) {
    FreeConnectStrTbl(item->pConnectStrTbl);
    item->pConnectStrTbl = nullptr;
    return rc;
  }
  *end = p;
  return 0;
}

void FreeConnectStrTbl(ZunConnectStrTbl* first) {
  while (first) {
    ZunConnectStrTbl* next = first->pNext;
    Pvfrfree(first);
    first = next;
  }
}
