/*
 * Finds a log text by a linear search for its number; an unknown number never gives null.
 */
#include "reg_texts.h"

#include "reg_texts_ja.h"

const char* regText(RegText text) {
  const unsigned id = static_cast<unsigned>(text);
  for (unsigned i = 0; i < kRegFontTexts_count; ++i) {
    if (kRegFontTexts[i].id == id) return kRegFontTexts[i].text;
  }
  return "";
}
