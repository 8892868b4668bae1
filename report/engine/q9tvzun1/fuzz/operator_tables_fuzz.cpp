// Fuzz target: the operator tables that come from downloaded scripts and
// data. The first byte picks the reader (CASE, CONNECTSTR, an attribute
// value, Base64 data) and the item name length; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base64.h"
#include "case_operator.h"
#include "item_attributes.h"
#include "string_operators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int nameLength = (data[0] & 4) ? 6 : 90;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  UsrRec item{};
  char* end = nullptr;
  switch (data[0] & 3) {
    case 0:
      text = text.substr(0, text.find('\0'));
      if (MakeCaseTbl(text.data(), &end, &item, nameLength) == 0 && end != text.data() + text.size()) __builtin_trap();
      FreeCaseTbl(item.pCaseTbl);
      break;
    case 1:
      text = "CONNECTSTR" + text.substr(0, text.find('\0'));
      if (MakeConnectStrTbl(text.data(), &end, &item, nameLength) == 0 && end != text.data() + text.size())
        __builtin_trap();
      FreeConnectStrTbl(item.pConnectStrTbl);
      break;
    case 2: {
      text = text.substr(0, text.find('\0'));
      ZunAttrTbl* node = nullptr;
      if (SubMakeAttributeTbl(text.data(), 1, nameLength, &node) == 0 && !node) __builtin_trap();
      FreeAttributeTbl(node);
      break;
    }
    default: {
      BYTE out[64];
      int room = static_cast<int>(data[0] >> 2) % static_cast<int>(sizeof out);
      const int start = room;
      DecodeBase64(text.data(), static_cast<int>(text.size()), out, &room);
      if (room < 0 || room > start) __builtin_trap();
      break;
    }
  }
  return 0;
}
