// Kanji text conversion of the form-definition library: VUD (EBCDIC single
// bytes, VUD double bytes between the shift codes 0x28 and 0x29), Shift-JIS,
// EUC and UCS-2, through a bound conversion library (the outside product's
// J9RNICNV, or the code conversion front end as J9MRICNV) or the built-in
// tables.
//
// Shared arguments of the text routines:
// - selector: 1 EBCDIC kana, 2 and 3 EBCDIC with lower-case letters;
// - text form: low four bits 1 single bytes only, 2 double bytes only (no
//   shift codes), 3 mixed; bit 4 (0x10): EUC text in standard form (SS2 and
//   SS3), else compact form (bare kana, code set 3 as two bytes whose second
//   has bit 7 clear);
// - substitutes: NUL-terminated strings written for a single-byte and a
//   double-byte character without mapping;
// - mode: 0 the outside product, the built-in tables after a failure;
//   1 the outside product only; 2 the built-in tables only; 3 the outside
//   product or else the front end, the built-in tables after a failure;
//   other values act as 1.
// The produced length counts the bytes written; the output is not
// NUL-terminated. Results: 0 or more = flags (bit 0 a substitute was written,
// bit 1 a marker pair 0x30 0xC0 / 0x30 0xC1 was dropped), -1 invalid input,
// bad selector or form, or output longer than the destination; -2 a
// substitute needed but missing or unusable, or a character the library
// cannot map; -3 no library could be bound or the conversion not opened;
// -4 not enough memory.
#pragma once

#include "w32base/types.h"

extern "C" {

// The caller's conversion session: zero-filled before first use, passed to
// every call, released with miconv_relase. It caches the bound library and
// one open conversion per conversion kind (1 to 15).
struct miconv_session {
  HMODULE module;          // the bound library, none until bound
  void* entries[5];        // its iconv_open, iconv_ext, iconv, iconv_error, iconv_close
  LONG bindfailed;         // 1 once binding failed: no later call tries again
  void* descriptors[16];   // the open descriptor of each kind (0: not open)
  HGLOBAL extensions[16];  // the extension block of each kind (kept locked)
  LONG selectors[16];      // the selector each kind was last opened with
  LONG keep;               // nonzero: miconv_relase releases nothing
  LONG bound;              // 1 once a library is bound
  BYTE* work1;             // input work area
  DWORD work1size;
  BYTE* work2;  // output work area
  DWORD work2size;
  char folder[256];  // the outside product's install folder
};

// VUD to Shift-JIS and Shift-JIS to VUD.
LONG ebvudtosjis(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
                 const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session);
LONG sjistoebvud(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
                 const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session);

// VUD to UCS-2 through the session only: byteorder 1 little-endian, else
// big-endian; mode 0 acts as 3; mode 2 gives 4 (no built-in table makes UCS-2).
LONG EbvudToUCS2(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
                 const char* sbsubst, const char* dbsubst, BYTE mode, BYTE byteorder, miconv_session* session);

// One VUD character (2 bytes) to its JIS code (row in the high byte):
// 0 converted, 1 not convertible, -1 invalid, -4 no memory.
LONG vudtojis(const BYTE* vud, WORD* jis, BYTE mode, miconv_session* session);
// As vudtojis, with codes outside the JIS rows (the VUD user-defined rows)
// and unconvertible ones replaced by replacement (2 bytes, each 0x21-0x7E),
// its first byte becoming the low byte of the code: 0, 1 replaced, -1, -2
// (no usable replacement), -4.
LONG vudtojis2(const BYTE* vud, WORD* jis, const BYTE* replacement, BYTE mode, miconv_session* session);

// Releases what the session holds (unless its keep word is set); returns 0.
LONG miconv_relase(miconv_session* session);

}  // extern "C"
