// Fuzz target: the value checks of destination options over arbitrary
// option values (web pages build the option vectors). The first byte picks
// the check type; the rest is the value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "destination_edits.h"
#include "engine.h"

// Runs one option value through the two check functions under a type picked by the first byte,
// then through the position, copies and hold-time parsers whatever that type was. The results of
// the checks are ignored, since a rejected value is a normal outcome; a crash or an accepted
// position out of range is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const DWORD kTypes[] = {PRMA_CHECK_ARCHIVE_DATE,
                                 PRMA_CHECK_HOLD_TIME,
                                 PRMA_CHECK_COPIES,
                                 PRMA_CHECK_TWO_PARTS,
                                 PRMA_CHECK_THREE_PARTS,
                                 PRMA_CHECK_PDF_EMBED,
                                 PRMA_CHECK_PRINT_BIN,
                                 PRMA_CHECK_NUMBER_9999,
                                 PRMA_CHECK_YES_NO,
                                 PRMA_CHECK_ARCHIVE_SEARCH,
                                 PRMA_CHECK_ARCHIVE_MAIL,
                                 PRMA_CHECK_NOT_EMPTY,
                                 PRMA_CHECK_ARCHIVE_TIME,
                                 PRMA_CHECK_NUMBER_99,
                                 PRMA_CHECK_PRINT_SIDE,
                                 PRMA_CHECK_OUTPUT_SCALE,
                                 PRMA_CHECK_POSITION,
                                 PRMA_CHECK_TEXT_64,
                                 0x1C0000};
  const std::string value(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The modulo maps the byte to one of the 19 entries: 20 gives index 1, PRMA_CHECK_HOLD_TIME.
  const DWORD type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  PrMACheckParam(type, value.c_str());
  PrMACheckAttribute(type, value.c_str());
  long x = 0, y = 0;
  // The coordinates count only when the call returns 0; both must then lie in 0 to 32400, and the
  // trap turns a breach into a crash the fuzzer reports.
  if (SubPrSetAtPos(value.c_str(), &x, &y) == 0 && (x < 0 || y < 0 || x > 32400 || y > 32400)) __builtin_trap();
  WORD copies = 0;
  PrMAGetDolmCopyG(value.c_str(), &copies);
  std::string converted;
  ConvertHoldResumeTime(value, &converted);
  return 0;
}
