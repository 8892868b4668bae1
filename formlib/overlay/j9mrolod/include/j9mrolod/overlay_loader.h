// J9MROLOD: loads the overlay module and forwards the print engine's overlay
// calls to its "p_" entries. It keeps no state: every forwarder looks its
// entry up again in the module that the holder names. A missing entry gives
// -8 (0xFFF8 from the 16-bit forwarders), never a failure of the process.
#pragma once

#include "w32base/types.h"

extern "C" {

// The caller's module holder (zeroed before foprintload).
struct J9OverlayHolder {
  HMODULE module;  // word 0: the overlay module
  LONG reserved1[3];
  INT_PTR word4;  // passed on by foprintove1 and foprintovcm0
  LONG reserved2[5];
  void* options;  // word 10: the file-access options, passed on by foreadd33 and fogetreadsize
  LONG reserved3[5];
};

// The overlay read request of foreadd33; the loader fills its options slot.
struct J9OverlayReadRequest {
  LONG words[6];
  void* options;  // word 6: the holder's options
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
