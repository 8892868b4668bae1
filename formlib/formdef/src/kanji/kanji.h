// The kanji conversion calls that the form-definition reader makes: the
// session routines and the text routines that are not exported.
#pragma once

#include "q9tvsmda/kanji_text.h"

// Conversion kinds: the session's descriptor index.
enum : int {
  KANJI_EUC_TO_SJIS = 1,
  KANJI_EUC_TO_VUD = 2,
  KANJI_SJIS_TO_EUC = 3,
  KANJI_VUD_TO_EUC = 4,
  KANJI_SJIS_TO_VUD = 5,
  KANJI_VUD_TO_SJIS = 6,
  KANJI_VUD_TO_JIS = 7,
  KANJI_EUC_TO_UCS2 = 8,
  KANJI_ANSI_TO_UCS2 = 9,
  KANJI_VUD_TO_UCS2 = 10,
  KANJI_EUC_TO_UCS2LE = 11,
  KANJI_ANSI_TO_UCS2LE = 12,
  KANJI_VUD_TO_UCS2LE = 13,
  KANJI_SJIS_TO_S90 = 14,
  KANJI_VUD_TO_S90 = 15,
};

// Binds a library once per session: 1 bound, -1 not bound.
LONG miconv_bind(miconv_session* session, BYTE mode);
// Loads the outside product (which 0) or the front end (which 1): 0 or -1.
LONG miconv_load(miconv_session* session, int which);
// Reads the outside product's install folder; its length, 0 when absent.
LONG miconv_insdir(miconv_session* session);
// Frees the bound library and clears its entries; 0.
LONG miconv_unload(miconv_session* session);
// Readies the kind's descriptor and extension block and work buffers of at
// least the asked sizes: 0, -3 or -4.
LONG miconv_open(void** descriptor, HGLOBAL* extension, int kind, WORD selector, const char* sbsubst,
                 const char* dbsubst, BYTE** work1, DWORD size1, BYTE** work2, DWORD size2, BYTE mode,
                 miconv_session* session);
// Converts one buffer through the bound library (see kanji_text.h for the
// results; 4 in mode 2).
LONG miconv_exec(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
                 const char* sbsubst, const char* dbsubst, BYTE mode, int kind, miconv_session* session);
// The session step of vudtojis.
LONG miconv_vudtojis(const BYTE* vud, WORD* jis, BYTE mode, miconv_session* session);

// EUC to Shift-JIS, EUC to VUD, Shift-JIS to EUC, VUD to EUC.
LONG cnvkind1(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session);
LONG cnvkind2(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session);
LONG cnvkind3(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session);
LONG cnvkind4(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session);

// ANSI code page text to UCS-2: kind 9 big-endian, 12 little-endian.
LONG ansitoucs2(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, BYTE textform,
                const char* sbsubst, const char* dbsubst, int kind);
// Compact EUC to standard EUC and back: 0 or -1.
LONG euctosplit(const BYTE* src, DWORD srclen, BYTE* dst, DWORD room, DWORD* produced, BYTE textform);
LONG eucjoin(const BYTE* src, DWORD srclen, BYTE* dst, DWORD room, DWORD* produced, BYTE textform);
