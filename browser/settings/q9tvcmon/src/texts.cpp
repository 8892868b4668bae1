/*
 * Finds a text by scanning the table for its number.
 */
#include "texts.h"

#include "texts_ja.h"

const char* cmonText(unsigned id) {
  for (unsigned i = 0; i < kCmonTexts_count; ++i) {
    if (kCmonTexts[i].id == id) return kCmonTexts[i].text;
  }
  return "";
}
