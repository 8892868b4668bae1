/*
 * Supplies the library's log texts and the runtime's error texts, and joins two texts into one
 * error record. Both lookups return a string for any number, so callers can pass the result on
 * without a null test.
 */
#include "texts.h"

#include <string>

#include "q9tvttem/q9tvttem.h"
#include "texts_ja.h"

const char* ttemText(TtemText text) {
  const unsigned id = static_cast<unsigned>(text);
  for (unsigned i = 0; i < kTtemTexts_count; ++i) {
    if (kTtemTexts[i].id == id) return kTtemTexts[i].text;
  }
  return "";
}

// The texts of the runtime's error numbers that its file calls give.
const char* runtimeErrorText(int number) {
  switch (number) {
    case 0:
      return "No error";
    case 2:
      return "No such file or directory";
    case 9:
      return "Bad file descriptor";
    case 12:
      return "Not enough space";
    case 13:
      return "Permission denied";
    case 17:
      return "File exists";
    case 22:
      return "Invalid argument";
    case 24:
      return "Too many open files";
    case 28:
      return "No space left on device";
    default:
      return "Unknown error";
  }
}

void logErrorWithCode(int module, int line, int code, const char* a, const char* b) {
  // A null text is written as "(null)", because building a std::string from a null pointer is
  // undefined.
  const std::string joined = std::string(a ? a : "(null)") + ", " + (b ? b : "(null)");
  EmbLogErrLv1(module, line, code, joined.c_str());
}
