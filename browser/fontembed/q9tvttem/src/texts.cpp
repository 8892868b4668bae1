#include "texts.h"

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
