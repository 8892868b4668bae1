// What the fake outside conversion library records, read by the tests
// through its export "fake_product_log".
#pragma once

#include "w32base/types.h"

struct FakeProductLog {
  int opens;
  int closes;
  int attaches;
  int resets;
  char target[32];  // names of the last iconv_open
  char source[32];
  BYTE input[64];  // what the last iconv call was given
  DWORD inputLength;
  BYTE sbsubst;  // the extension block as last attached
  BYTE sbmode;
  BYTE dbsubst[2];
  LONG substmode;
  LONG specmode;
  LONG failAttach;  // nonzero: iconv_ext fails with this error number
  LONG refuseOpen;  // nonzero: iconv_open fails
  LONG jisEscape;   // nonzero: "jiskana8" output starts with ESC $ B
};

typedef FakeProductLog* (*FakeProductLogFn)();
