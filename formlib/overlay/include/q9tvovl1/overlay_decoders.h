// Decoding the drawing records of an overlay stream into descriptions for
// the overlay module, and the options record the module fills before it
// renders an overlay. Positions are stored in 1/1440 inch and converted to
// the output resolution; a converted point is packed into 32 bits, x in the
// low and y in the high 16 bits.
#pragma once

#include "w32base/types.h"

extern "C" {

#pragma pack(push, 1)
// One line definition: dash, gap, dash, gap in 1/240 inch and the number of
// valid lengths.
struct FoLineDef {
  WORD length[4];
  BYTE count;
  BYTE pad;
};

// The options record (231 bytes, caller-owned).
struct FoOptions {
  FoLineDef lineDefs[22];  // by line kind, see foLineDefIndex
  SHORT originX;           // added to every converted position
  SHORT originY;
  BYTE colorFlag;          // colour code 8 printed as code 1
  BYTE product;            // the bytes below up to outCharCode are kept for the caller
  BYTE iconvFlag;
  BYTE printInfo;
  BYTE formEdition;        // 2: colour codes pass unchanged
  BYTE vudConvFlag;
  BYTE outCharCode;
};
#pragma pack(pop)
static_assert(sizeof(FoOptions) == 231, "the options record is 231 bytes");

void fosetlinedef(FoOptions* options);
void fosetorgpoint(FoOptions* options, int x, int y);
void fosetcolflg(FoOptions* options, int value);
int fogetcolflg(FoOptions* options);
void fosetproduct(FoOptions* options, int value);
int fogetproduct(FoOptions* options);
void foseticonvflg(FoOptions* options, int value);
int fogeticonvflg(FoOptions* options);
void fosetprtinf(FoOptions* options, int value);
int fogetprtinf(FoOptions* options);
void fosetmededition(FoOptions* options, int value);
int fogetmededition(FoOptions* options);
void fosetvudconvflg(FoOptions* options, int value);
int fogetvudconvflg(FoOptions* options);
void fosetoutcharcode(FoOptions* options, int value);
int fogetoutcharcode(FoOptions* options);

// A dash pattern of a description: four lengths and their count.
struct FoLinePattern {
  SHORT length[4];
  SHORT count;
};

// The extra values of the extended line kinds 12 (one value) and 13 (a
// count and up to 16 values).
struct FoExtLineData {
  WORD value;
  WORD count;
  WORD values[16];
};

// The description of one drawing record (caller-owned).
struct FoDrawInfo {
  BYTE shape;  // 1 horizontal, 2 vertical, 3 slanted line; 0x10 box, 0x30 circle, 0x50 ellipse
  BYTE lineWidth;
  BYTE lineColor;
  BYTE lineFlag;
  BYTE penKind;
  BYTE fillPattern;
  BYTE fillColor;
  BYTE fillFlag;
  FoLinePattern pattern;
  WORD rawLineKind;
  BYTE secondWidth;
  BYTE secondPenKind;
  FoLinePattern secondPattern;
  WORD secondRawKind;
  SHORT endStyle;
  FoExtLineData extended;
  FoExtLineData secondExtended;
  SHORT radius[4];  // corner radii 1 to 4 of a filled area
};

// The description of a bitmap image; word 7 holds an address.
struct FoImageInfo {
  DWORD kind;      // image kind 1-4 low, record bytes 20-21 high
  DWORD word2;     // record bytes 22-23 low; high half kept
  DWORD word3;     // record bytes 24-27
  DWORD word4;     // record bytes 28-31
  DWORD flags;     // byte 32, colour << 8, bit 16/17 for byte 33 = 1/2
  DWORD byteSize;  // of the image bits
  const BYTE* header;  // the device-independent bitmap header inside the record
  DWORD word8;     // kept
  DWORD word9;     // kept
};

// The two corner cells of a bitmap image.
struct FoImageCorners {
  int* first;
  int* second;
};

// The description of one text (caller-owned), filled by fordcharacter.
struct FoTextInfo {
  SHORT count;      // characters, or bytes of a mainframe double-byte run
  BYTE textKind;    // 0; 2 marked font or control pair 30 F7; 4 PC font or data kind 2
  BYTE color;
  BYTE unused1;
  BYTE orientation;  // 0 to 3
  BYTE attribute;    // class 0x5220 byte 3
  BYTE unused2[17];
  SHORT angle;       // 45, 60, 75 or 90
  BYTE unused3[2];
  SHORT value51E0;
  SHORT size51A0;    // hundredths
  SHORT size5180;    // hundredths, rounded up
  BYTE codeKind;     // 1 mainframe, 2 single-byte, 4 Shift-JIS
  BYTE mixFlags;
  SHORT font1;
  SHORT font2;
  SHORT value5480;
  BYTE attributes5260[2];
  SHORT length;      // bytes of the text
  BYTE recordKind;   // 0 plain text, 1 text in a box
  BYTE layoutPresent;
  SHORT layout[6];
  WORD boxWidth;     // 1/1440 inch
  WORD boxHeight;
  SHORT layoutFlags;
};

// The caller's text context, read and updated by fordcharacter.
struct FoTextContext {
  int* startOut;           // receives the start position (packed)
  const BYTE* text;        // out: the first character of the text
  const BYTE* fontTable;   // font number n selects entry n - 1
  BYTE unused1[2];
  WORD entrySize;          // bytes per font entry
  BYTE dataKind;           // 0, 1 mainframe text; 2 and above PC text
  BYTE divisor;            // out: 14400 / resolution
  BYTE halfDivisor;        // out: (divisor + 1) / 2
  BYTE unused2;
  SHORT textCode;          // 2 single-byte, 3 Shift-JIS
  BYTE unused3[2];
  int* position1;          // receive the two positions of class 0x5280 (packed)
  int* position2;
};

// Position conversion: x·resolution/1440 + 1, -y·resolution/1440 + 1, plus
// the options' origin when options is given.
void foprintchgpos(SHORT out[2], const BYTE* point, int resolution, const FoOptions* options);
BYTE foprintcolor(int code, const FoOptions* options);
BYTE foprinthatchidx(const BYTE* record);
int fordlineend(const BYTE* record);
int fordlinekind(const FoDrawInfo* info, int resolution, SHORT* a, SHORT* b, SHORT* c, SHORT* d);
int fordlinekind2(const FoDrawInfo* info, int resolution, SHORT* a, SHORT* b, SHORT* c, SHORT* d);
int foclen_sjis(BYTE lead);
// The attribute readers on one record (the caller vouches for its length):
// line kind (0x5040), second line kind (0x5360), extended line kinds
// (0x54C0, 0x54E0) and line definitions (0x6020 sub-kind 0x3F); 0.
int foreadlinekind(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs);
int foreadlinekind2(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs);
int foreadlinekindEx(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs);
int foreadlinekindEx2(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs);
int foreadlinedef(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs);

// The decoders: each reads attribute records and one drawing record from
// *stream (*left bytes), advancing both. 0 after the drawing record; -1 for
// an unexpected or malformed record (the position left on it) or a bad
// argument; a read error of foreadclassid as it stands.
int fordline(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* p1, int* p2, int* p3,
             SHORT* value, SHORT* width, FoOptions* options);
int fordsegline(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* p1, int* p2,
                FoOptions* options);
int fordrect(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* low, int* high,
             FoOptions* options);
int fordcircle(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* centre, int* radius,
               FoOptions* options);
int fordellipse(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* centre, int* rx, int* ry,
                FoOptions* options);
int fordarchatch(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* low, int* high,
                 FoOptions* options);
// Text attributes, then one plain (0x4080) or boxed (0x4280) text record.
// A boxed text's start is its converted position (output units, origin
// added once); a plain text's start stays in 1/1440 inch, plus the origin
// scaled to that unit.
int fordcharacter(const BYTE** stream, int* left, FoTextInfo* info, int resolution, FoTextContext* context,
                  FoOptions* options);
int fordbmpimg(const BYTE** stream, int* left, FoImageInfo* info, int resolution, const FoImageCorners* corners,
               FoOptions* options);

}  // extern "C"
