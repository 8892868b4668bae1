// The built-in double-width tables (generated at build time) and the
// double-width test behind the UCS-2 character class.
#include <cstring>

#include "double_width.h"
#include "platform_state.h"

namespace mp12 {
namespace {
#include "mp12_width_tables.inc"
}  // namespace

const BYTE* defaultWidthTable1() { return kWidthTable1; }
const BYTE* defaultWidthTable2() { return kWidthTable2; }

void installWidthTables(EXMPTBL* context) {
  context->defaultWidthTable1 = kWidthTable1;
  context->defaultWidthTable2 = kWidthTable2;
  std::memcpy(context->commonDoubleWidthTable, kWidthTable1, kWidthTableBytes);
  context->currentDoubleWidthTable = context->commonDoubleWidthTable;
}

bool isDoubleWidth(EXMPTBL* context, unsigned codePoint) {
  if (codePoint <= 0x7F) return false;
  Lock1 lock;
  return tableBit(context->currentDoubleWidthTable, codePoint);
}

}  // namespace mp12
