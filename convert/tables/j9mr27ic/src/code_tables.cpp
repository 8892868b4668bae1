// Which of the library's tables serve a Japanese code, in each direction.
#include "unicode.h"
#include "unicode_tables.h"

namespace j27 {

// vudKana matters only for Code::Vud; the other codes ignore it.
const std::uint16_t* tableToUcs(Code code, bool vudKana) {
  switch (code) {
    case Code::Sjis:
      return kSjisToUcs;
    case Code::Ms:
      return kMsToUcs;
    case Code::Ujis:
      return kUjisToUcs;
    case Code::S90:
      return kS90ToUcs;
    case Code::Vud:
      // The two VUD tables differ only in their single-byte entries.
      return vudKana ? kVudKanaToUcs : kVudAlnumToUcs;
  }
  return kSjisToUcs;
}

const std::uint16_t* tableFromUcs(Code code, bool vudKana) {
  switch (code) {
    case Code::Sjis:
      return kUcsToSjis;
    case Code::Ms:
      return kUcsToMs;
    // An entry may be the three-byte marker instead of a code; the caller then looks the character
    // up in kUcsToUjis3.
    case Code::Ujis:
      return kUcsToUjis;
    case Code::S90:
      return kUcsToS90;
    case Code::Vud:
      return vudKana ? kUcsToVudKana : kUcsToVudAlnum;
  }
  // A value outside the cases falls back to Shift-JIS, as in tableToUcs, so both directions stay
  // paired.
  return kUcsToSjis;
}

}  // namespace j27
