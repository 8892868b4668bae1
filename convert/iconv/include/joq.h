// The records that the code conversion front end (Q9TVICNV) and its table
// libraries share: the descriptor state, the settings record, the auxiliary
// block with the user-area records, the library block, the extension block,
// the user-character table, the routine type and the error numbers.
//
// One declaration serves every routine library. Field order follows the
// descriptor layout of the 32-bit system; a pointer widens its slot, and the
// resource handles are the layer's pointer-sized handles. The names are the
// ones the routines use (selfhandle, width, jisstate ...); where the front end
// knows a field under a second name, a comment gives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "w32base/types.h"

extern "C" {

struct joqstate;
struct joqext;

// A conversion routine of a table library ("joqb" / "joqe" + family pair).
// Converts as much as it can, advancing the positions and lowering the
// 32-bit counts; returns the substitution count, or -1 with errnum and errlen
// set in the state.
typedef LONG (*joqroutine)(joqstate* state, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);

// Error numbers kept in the descriptor (the C runtime's numbers, not errno).
enum : LONG {
  JOQ_ENOENT = 2,    // the user table file cannot be opened
  JOQ_E2BIG = 7,     // the output area is too small
  JOQ_ENOEXEC = 8,   // a user table has the wrong format
  JOQ_EBADF = 9,     // the extension block is missing
  JOQ_ENOMEM = 12,   // not enough memory
  JOQ_EFAULT = 14,   // a user-defined character has no user table
  JOQ_EINVAL = 22,   // incomplete sequence at the end; no extended routine
  JOQ_EILSEQ = 42,   // invalid byte or sequence
  JOQ_ENOMAP = 50,   // a character without mapping (substitution mode 3, kind 6)
  JOQ_EBADENT = 54,  // a user-table entry of a kind the routine refuses
  JOQ_ENOUDT = 61,   // no usable user table
};

// Code-set numbers of the name table.
enum : BYTE {
  JOQ_8859 = 0x01,
  JOQ_646 = 0x02,
  JOQ_646DA = 0x03,
  JOQ_646DE = 0x04,
  JOQ_646EN = 0x05,
  JOQ_646ES = 0x06,
  JOQ_646FR = 0x07,
  JOQ_646IT = 0x08,
  JOQ_646SV = 0x09,
  JOQ_ASCII = 0x11,
  JOQ_JIS8 = 0x12,
  JOQ_EBCDICASCII = 0x13,
  JOQ_EBCDICJAPANESE = 0x14,
  JOQ_EBCDICKANA = 0x15,
  JOQ_UJIS = 0x21,
  JOQ_SJIS = 0x22,
  JOQ_JISKANA7 = 0x23,
  JOQ_JISKANA8 = 0x24,
  JOQ_JISKANA = 0x25,
  JOQ_VUDAUGASCII = 0x26,
  JOQ_VUDAUGJAPANESE = 0x27,
  JOQ_VUDAUGKANA = 0x28,
  JOQ_VUDCOREASCII = 0x29,
  JOQ_VUDCOREJAPANESE = 0x2A,
  JOQ_VUDCOREKANA = 0x2B,
  JOQ_S90 = 0x2C,
  JOQ_SJISDOS = 0x2D,
  JOQ_SJISMS = 0x2E,
  JOQ_USER = 0x30,
  JOQ_EUCHP = 0x31,
  JOQ_SJISHP = 0x32,
  JOQ_UCS2 = 0x33,
  JOQ_UCS2LE = 0x34,
  JOQ_UTF8 = 0x35,
};

// UDEFCTL values.
enum : BYTE { JOQ_UDEF_UNUSE = 0, JOQ_UDEF_USE = 1, JOQ_UDEF_ONLY = 2, JOQ_UDEF_UNSET = 0xFF };

// One side's shift bytes of the user-defined code: when flag is 1 the text
// switches to double bytes at kanjiin and back at kanjiout.
struct joqshift {
  BYTE flag;
  BYTE kanjiout;
  BYTE kanjiin;
};

// The settings record of a descriptor (296 bytes, zeroed, movable).
struct joqsettings {
  LONG euctype;       // 0 S90, 1 U90, 2 EUCHP, -1 not set
  LONG sjistype;      // 0 plain, 1 DOS, 2 MS, 3 HP, -1 not set
  LONG eucjp;         // 1: "EUCJP" means U90, 0: S90
  LONG eucoffset;     // zero-based EUC user-area offset, -1 not set
  LONG vudoffset;     // zero-based VUD user-area offset, -1 not set
  LONG sjisoffset;    // Shift-JIS offset, stored biased (-10 DOS, -8 HP)
  joqshift inshift;   // the from side (input of the user-defined code)
  joqshift outshift;  // the to side (output of the user-defined code)
  BYTE reserved[296 - 24 - 6];
};
static_assert(sizeof(joqsettings) == 296);

// The user-area bounds record (92 bytes): the master file's area record, of
// which the routines read firstlead and lastlead.
struct joqarea {
  WORD mastercode;
  BYTE carried1[12];
  BYTE firstlead;  // byte 14
  BYTE carried2;
  BYTE lastlead;  // byte 16
  BYTE carried3;
  WORD udcount;  // byte 18: user-defined characters of the area
  BYTE carried4[72];
};
static_assert(sizeof(joqarea) == 92 && offsetof(joqarea, firstlead) == 14 && offsetof(joqarea, lastlead) == 16);

// A user-defined character entry (8 bytes, the same in memory and in files).
struct joqudent {
  BYTE cls;        // 1 to 5
  BYTE source[3];  // first byte first, zero-filled
  BYTE kind;       // 1 to 7 as the routines read it
  BYTE target[3];  // zero-terminated when shorter
};
static_assert(sizeof(joqudent) == 8);

// The user-character table block. Classes 1 to 5; index[k][b] is the number
// of the first class-k entry whose key byte is b.
struct joqudtbl {
  BYTE format;  // 1
  BYTE classbits;
  BYTE reserved1[6];
  DWORD start[6];
  DWORD count[6];
  DWORD total;
  DWORD reserved2;
  joqudent* entries;
  DWORD index[6][256];
};

// The auxiliary block: what piece of the descriptor the user-defined
// characters need (the routines know it as joqudarea).
struct joqaux {
  HGLOBAL toareahandle;
  HGLOBAL areahandle;  // handle of the from-side area record
  HGLOBAL systblhandle;
  joqudtbl* systbl;   // the master user table, none otherwise
  joqarea* udlimits;  // the from-side area record (firstlead, lastlead)
  joqarea* toarea;    // the to-side area record (master control only)
  BYTE extattached;   // 1 once iconv_ext attached a block
  BYTE masterctl;     // 1 when the master control opened the descriptor
  BYTE reserved;
  BYTE udefctl;  // JOQ_UDEF_*
  HGLOBAL masterhandle;
  BYTE* mastersettings;  // 128-byte copy of the master settings
};

// The library block: the mapped table library and the family pair.
struct joqdllblock {
  BYTE reserved1[260];
  HMODULE module;
  BYTE reserved2[8];
  char family[5];  // from-family then to-family, zero-terminated
  BYTE reserved3[536 - 260 - 8 - 5 - sizeof(HMODULE)];
};

// The descriptor state (movable block; the descriptor is its handle).
struct joqstate {
  HGLOBAL selfhandle;
  HGLOBAL exthandle;
  joqext* ext;
  joqroutine routine;
  HGLOBAL pairres;      // exception table resource
  HGLOBAL sbres[3];     // single-byte map resources
  const BYTE* pairtbl;  // data addresses made current by iconv
  const BYTE* sbmap[3];
  HGLOBAL clsres[3];      // class map resources
  const BYTE* clsmap[3];  // 256 little-endian 16-bit classes each
  BYTE reserved1[2];
  BYTE substbyte;
  BYTE closed;  // 1 once iconv_close released the descriptor
  LONG substcount;
  BYTE fromcode;
  BYTE tocode;
  BYTE reserved2[2];
  LONG width;     // shift state 1: 2 inside a VUD double-byte run
  LONG jisstate;  // shift state 2: 1 Roman, 2 kana, 4/5 kanji
  LONG vudmode;   // pending state: 1 inside a 0x30 0xC0 run
  DWORD errlen;
  DWORD reserved3[2];
  joqsettings* settings;
  DWORD reserved4;
  HGLOBAL dllhandle;
  joqdllblock* dllblock;
  HGLOBAL udhandle;  // the auxiliary block
  joqaux* udarea;
  LONG kanjiesc;  // 1: ESC $ B
  BYTE jisfinal;  // final byte of ESC ( F
  BYTE shiftin;   // VUD shift-in byte (0x28)
  BYTE reserved5[2];
  LONG errnum;
};

// The extension block, owned by the caller (160 bytes suffice).
struct joqext {
  BYTE reserved1[12];
  HGLOBAL vudres[2];  // VUDDVTBL; EASCII2VUD or EKANA2VUD
  BYTE tblstate;      // 0 none, 1 memory, 2 file, 3 both
  BYTE reserved2[3];
  joqudtbl* udtbl;    // the merged table the routines search
  joqudtbl* memtbl;   // built from the caller's entries
  joqudtbl* filetbl;  // read from the user table file
  const BYTE* vudmap[2];
  BYTE sbsubst;
  BYTE sbmode;  // 3: the single-byte substitute is kana
  BYTE eucoff;  // 1-based offsets; 0 keeps the descriptor's
  BYTE vudoff;
  BYTE sjisoff;
  BYTE reserved3[3];
  LONG substmode;
  LONG specmode;
  BYTE memfmt;  // 1 when a memory table is given
  BYTE dbsubst[3];
  LONG memmode;  // 0 none, 1 build, 2 keep
  DWORD memcount;
  HGLOBAL memdef;       // the caller's entries (8 bytes each)
  const BYTE* memaddr;  // locked while they are copied
  LONG filemode;        // 0 none, 1 read, 2 keep
  const char* filename;
  BYTE dupprio;  // 2: a file entry wins over a memory entry
};

// Byte layout of the table block as the user table file stores it.
enum : std::size_t {
  JOQ_UDTBL_BYTES = 6212,   // size of the block in the 32-bit layout
  JOQ_UDFILE_HEADER = 56,   // format, class bits, start[6], count[6]
  JOQ_UDFILE_INDEX = 1024,  // one class's lead index
};

// The exports of the front end, as callers bind them by name.
typedef void* joqdesc;  // a descriptor; (joqdesc)-1 for none
#define JOQ_NO_DESC (reinterpret_cast<joqdesc>(static_cast<std::intptr_t>(-1)))
typedef joqdesc (*joq_iconv_open_fn)(const char* toname, const char* fromname);
typedef LONG (*joq_iconv_fn)(joqdesc cd, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);
typedef LONG (*joq_iconv_close_fn)(joqdesc cd);
typedef LONG (*joq_iconv_ext_fn)(joqdesc cd, HGLOBAL ext);
typedef LONG (*joq_iconv_error_fn)(joqdesc cd);

}  // extern "C"
