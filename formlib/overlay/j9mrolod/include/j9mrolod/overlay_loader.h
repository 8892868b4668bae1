// J9MROLOD: loads the overlay module and forwards the print engine's overlay
// calls to its "p_" entries. It keeps no state: every forwarder looks its
// entry up again in the module that the holder names. A missing entry gives
// -8 (0xFFF8 from the 16-bit forwarders), never a failure of the process.
#pragma once

#include "w32base/types.h"

extern "C" {

// The overlay work area (zeroed before foprintload), passed as the last
// argument of every call into the overlay module. Its meaning past the
// module handle belongs to the module; the loader passes number on.
struct J9OverlayHolder {
  HMODULE module;         // the overlay module (written by foprintload)
  void* readChain;        // first node of the read-buffer chain
  void* smallChain;       // first node of the small-buffer chain
  HDC dc;                 // the device context to draw on
  WORD number;            // 1 for reading; the overlay's number before a device overlay (foprintove1, foprintovcm0)
  const void* ditblPair;  // for GDI drawing: two 32-bit values of the output
  WORD pixelX, pixelY;    // print offsets in device pixels
  BYTE hatchMode;         // for GDI drawing: 4 or 0
  BYTE readMode;          // 1 direct printing, 3 metafile pages; plus 0x10 for outlined lines
  WORD zero32, zero34;
  BYTE colour;        // 1 colour printer, 2 monochrome
  BYTE secondOption;  // for GDI drawing
  void* urlOptions;   // the file-access options, passed on by foreadd33 and fogetreadsize
  DWORD parameter;    // the output's overlay parameter word
  BYTE settings[3];   // for GDI drawing: the three overlay setting bytes
  BYTE zero52;
  BYTE codeKind10;  // for GDI drawing: 1 when the output's code kind is 10
  BYTE thirdOption;
  BYTE deviceOption;
};

// The overlay read request of foreadd33; the loader fills its options slot.
struct J9OverlayReadRequest {
  char* path;        // 1040 bytes
  BYTE* data;        // the data buffer
  LONG size;         // its size (written by fogetreadsize)
  LONG readSize;     // the bytes foreadd33 placed in it (the module's)
  LONG kind;         // 1 overlay file, 2 group file (written by foreadd33)
  void* urlOptions;  // the holder's options
};

// Loads the module named by the first 12 characters of name, the eighth
// replaced by variant unless it is a blank: 0, -6 bad arguments, -1 not
// loaded (GetLastError in *error).
int foprintload(const char* name, char variant, int* error, J9OverlayHolder* holder);
// Frees the module and clears the holder's handle; 0.
int foprintdelete(J9OverlayHolder* holder);

int foreadd33(INT_PTR a, J9OverlayHolder* holder, J9OverlayReadRequest* request);
int fogetgrptype(INT_PTR a, J9OverlayHolder* holder, INT_PTR b);
int fogetid(INT_PTR a, INT_PTR b, J9OverlayHolder* holder, INT_PTR c);
int foprintgdi(J9OverlayHolder* holder, INT_PTR a);
int foprint_getwork1(INT_PTR a, J9OverlayHolder* holder);
int foprint_getwork2(J9OverlayHolder* holder);
int fovditofm(INT_PTR a, J9OverlayHolder* holder, INT_PTR b);
SHORT foprintove1(INT_PTR a, J9OverlayHolder* holder);
SHORT foprintove0(INT_PTR a, J9OverlayHolder* holder);
SHORT foprintovcm1(INT_PTR a, J9OverlayHolder* holder);
SHORT foprintcovcm1(INT_PTR a, INT_PTR b, J9OverlayHolder* holder);
SHORT foprintovcm0(INT_PTR a, J9OverlayHolder* holder);
SHORT foprintovcl(INT_PTR a, J9OverlayHolder* holder);
int fosethatch(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder);
SHORT foprintpaper(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e, J9OverlayHolder* holder);
SHORT foprint_getdpi(J9OverlayHolder* holder, INT_PTR a);
SHORT foprintdch(INT_PTR a, INT_PTR b, J9OverlayHolder* holder);
int foovdentry(INT_PTR a, J9OverlayHolder* holder, INT_PTR b);
// 0 with -8 in *status when the module lacks the entry.
INT_PTR focreateenhmeta(INT_PTR a, int* status, J9OverlayHolder* holder, INT_PTR b);
int fogetreadsize(INT_PTR a, INT_PTR b, J9OverlayHolder* holder);
int foreadlinedefl(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder);
int foreadlinekindl(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder);
int foreadkindgetl(INT_PTR a, INT_PTR b, J9OverlayHolder* holder);
int foreaddatal(INT_PTR a, INT_PTR b, INT_PTR c, J9OverlayHolder* holder, INT_PTR d);
int foreadclassidl(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, J9OverlayHolder* holder);

}  // extern "C"
