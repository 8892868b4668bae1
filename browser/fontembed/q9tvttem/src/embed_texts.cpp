/*
 * Finds a message text by linear search on its id; unknown ids give "".
 */
#include "embed_texts.h"

#include "embed_texts_ja.h"

const char* embedText(EmbedText text) {
  const unsigned id = static_cast<unsigned>(text);
  for (unsigned i = 0; i < kEmbedTexts_count; ++i) {
    if (kEmbedTexts[i].id == id) return kEmbedTexts[i].text;
  }
  return "";
}
