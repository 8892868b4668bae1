// Fuzz target: CAL expressions over two numeric items. The first byte
// picks the item name mode and ZERODIV, the rest is the expression.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "calculator.h"
#include "arithmetic.h"
#include "form_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static char digitsA[] = "0125", digitsB[] = "00\x57";  // 12.5 and -7
  MedItem a{}, b{}, work{};
  std::strcpy(a.caName, "A");
  std::strcpy(b.caName, "B");
  a.cType = 5;
  b.cType = 0x85;
  a.wLength = 4;
  b.wLength = 3;
  a.wDigits = 1;
  a.pInput = digitsA;
  b.pInput = digitsB;
  MedItem* items[] = {&a, &b, nullptr};
  ZunRunTbl run{};
  run.pMedTbl = items;
  run.cItemType = (data[0] & 1) ? ITEMTYPE_AN : ITEMTYPE_LONG;
  run.cRound = 'H';
  iZeroDiv = (data[0] & 2) ? 1 : 0;
  char result[CAL_RESULT_SIZE] = {};
  work.pWork = result;
  work.wLength = CAL_DIGITS;
  std::string expr(reinterpret_cast<const char*>(data + 1), size - 1);
  expr = expr.substr(0, expr.find('\0'));
  const int rc = zuncal(expr.c_str(), &run, &work, 0, 0);
  if (rc != 0 && (rc >> 16) > static_cast<int>(expr.size())) __builtin_trap();
  return 0;
}
