// What the recording stream library (module kind 29, test-only) was told
// and what it answers; the test reaches it through the module's
// qkfake_state entry.
#pragma once

#include <string>
#include <vector>

#include "stream/stream_library.h"

// One barcode call: the entry, its geometry, kind, data and words.
struct QkFakeBarcode {
  std::string entry;
  std::vector<LONG> geometry;
  LONG kind = -1;
  std::string data;
  std::vector<WORD> words;
};

struct QkFakeState {
  // Answers, set by the test.
  LONG startError = 0;    // not 0: mintqkv refuses with this code in the level block
  LONG geterr = 0;        // what mgeterr answers
  LONG endResult = 0;     // what mtrmqkv answers
  LONG pageResult = 0;    // what mchgpag and msetbwp answer
  LONG colourResult = 0;  // what msetdtc answers
  LONG textResult = 0;    // what msettfat answers
  LONG putResult = 0;     // what mputtf answers
  LONG capabilities = 0;  // what minqqkv answers
  // What the library was given.
  QkLevelBlock level{};
  QkCodeBlock code{};
  std::vector<BYTE> openList;
  std::string command;  // the text item 260 points at
  LONG cancel = -1;
  std::vector<std::string> calls;
  std::vector<std::vector<BYTE>> pageLists;  // msetbwp's lists, whole
  QkColourTable colours{};                   // the last msetdtc table
  std::vector<BYTE> attributes;              // the last msettfat list
  std::vector<std::vector<BYTE>> texts;      // mputtf's requests
  // The line and fill entries' calls, each "name value value ..."; the
  // entry named failEntry answers 1.
  std::vector<std::string> drawing;
  std::string failEntry;
  std::vector<QkMediaBlock> media;         // msetmda's blocks (their path pointers not kept)
  std::vector<std::string> mediaPaths;     // and the paths they named
  std::vector<QkFakeBarcode> barcodes;
};
typedef QkFakeState* (*QkFakeStateFn)();
