/*
 * Finds a text by its id; an unknown id gives "", not null.
 */
#include "texts.h"

#include "texts_ja.h"

namespace sdt {

const char* text(TextId id) {
  for (unsigned i = 0; i < kSdtTexts_count; ++i) {
    if (kSdtTexts[i].id == id) return kSdtTexts[i].text;
  }
  return "";
}

}  // namespace sdt
