// A fake outside conversion library: it copies its input, so that the
// tests see exactly what the session hands it. 0xFF is a character without
// mapping, 0xFE an invalid byte, 0xFD a substituted character (the single-
// byte substitute is written); a marker pair 0x30 0xC0 is without mapping
// until the extension block's conversion mode is 2, then it is skipped.
// "jiskana8" output drops the leading shift code (and may start with an escape).
#include "fake_product.h"

#include <cstring>
#include <new>

#include "joq.h"
#include "w32base/w32base.h"

namespace {

FakeProductLog g_log;

struct Descriptor {
  char target[32];
  LONG error;
  LONG specmode;
  BYTE sbsubst;
};

void copyName(char* to, const char* from) {
  std::strncpy(to, from ? from : "", 31);
  to[31] = 0;
}

}  // namespace

extern "C" {

ZUN_EXPORT FakeProductLog* fake_product_log() { return &g_log; }

ZUN_EXPORT joqdesc fake_iconv_open(const char* target, const char* source) {
  if (g_log.refuseOpen) return JOQ_NO_DESC;
  ++g_log.opens;
  copyName(g_log.target, target);
  copyName(g_log.source, source);
  auto* d = new Descriptor{};
  copyName(d->target, target);
  return d;
}

ZUN_EXPORT LONG fake_iconv_ext(joqdesc cd, HGLOBAL handle) {
  auto* d = static_cast<Descriptor*>(cd);
  ++g_log.attaches;
  if (g_log.failAttach) {
    d->error = g_log.failAttach;
    return -1;
  }
  // The block stays locked while attached, as the front end leaves it.
  const auto* ext = static_cast<const joqext*>(GlobalLock(handle));
  if (!ext) return -1;
  g_log.sbsubst = ext->sbsubst;
  g_log.sbmode = ext->sbmode;
  std::memcpy(g_log.dbsubst, ext->dbsubst, 2);
  g_log.substmode = ext->substmode;
  g_log.specmode = d->specmode = ext->specmode;
  d->sbsubst = ext->sbsubst;
  return 0;
}

ZUN_EXPORT LONG fake_iconv(joqdesc cd, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  auto* d = static_cast<Descriptor*>(cd);
  if (!in && !inleft && !out && !outleft) {
    ++g_log.resets;
    return 0;
  }
  g_log.inputLength = *inleft < sizeof(g_log.input) ? *inleft : sizeof(g_log.input);
  std::memcpy(g_log.input, *in, g_log.inputLength);
  LONG substituted = 0;
  const bool jis = std::strcmp(d->target, "jiskana8") == 0;
  if (jis && *inleft > 0 && (*in)[0] == 0x28) ++*in, --*inleft;
  if (jis && g_log.jisEscape) {
    if (*outleft < 3) return d->error = 7, -1;
    std::memcpy(*out, "\x1B$B", 3);
    *out += 3, *outleft -= 3;
  }
  while (*inleft > 0) {
    const BYTE b = **in;
    if (b == 0xFF) return d->error = 50, -1;
    if (b == 0xFE) return d->error = 42, -1;
    if (b == 0x30 && *inleft >= 2 && (*in)[1] == 0xC0) {
      if (d->specmode != 2) return d->error = 50, -1;
      *in += 2, *inleft -= 2;
      continue;
    }
    if (*outleft == 0) return d->error = 7, -1;
    **out = b == 0xFD ? d->sbsubst : b;
    if (b == 0xFD) ++substituted;
    ++*out, --*outleft, ++*in, --*inleft;
  }
  return substituted;
}

ZUN_EXPORT LONG fake_iconv_error(joqdesc cd) { return static_cast<Descriptor*>(cd)->error; }

ZUN_EXPORT LONG fake_iconv_close(joqdesc cd) {
  ++g_log.closes;
  delete static_cast<Descriptor*>(cd);
  return 0;
}

}  // extern "C"
