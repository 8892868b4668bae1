// A glyph library for the tests: records the last request (and a copy of
// its drawing options) and answers what the test set.
#include "winprinter/text.h"

namespace {
int answerDone = 1;
DWORD answerCode = 0;
MpGlyphRequest last{};
MpGlyphOptions lastOptions{};
}  // namespace

ZUN_EXPORT int WriteGlyphs(MpGlyphRequest* request) {
  last = *request;
  if (request->options) lastOptions = *request->options;
  last.options = &lastOptions;
  request->error = answerCode;
  request->detail = answerCode ? 0x100 + answerCode : 0;
  request->detailWord = 1;
  return answerDone;
}

ZUN_EXPORT void SetAnswer(int done, DWORD code) {
  answerDone = done;
  answerCode = code;
}

ZUN_EXPORT const MpGlyphRequest* LastRequest() { return &last; }
