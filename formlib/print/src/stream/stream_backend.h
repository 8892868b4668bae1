// The stream back-end: the file outputs. Page-description streams (model
// kind 14) are written through the stream library of module kind 29; PDF
// outputs (model kind 15) are handed to the PDF back-end; other kinds are
// refused. Its device block has the Windows back-end's DEVTBL layout
// (whose code-conversion set-up it shares), with the stream's own fields
// after it.
#pragma once

#include <string>
#include <vector>

#include "stream/stream_library.h"
#include "winprinter/winprinter.h"

// The bound library: its module, the entries in binding-list order (null
// for an absent optional entry) and the block the table lives in.
struct StreamLibrary {
  HMODULE module;
  FARPROC entries[kQkEntries];
  HGLOBAL handle;
};

// The media work area of a file output: the media file being placed.
#define STREAM_PATH_SIZE 1040
struct STMVDI {
  char tag[8];  // "STMVDI"
  HGLOBAL handle;
  WORD mediaKind;
  WORD unit;  // 2
  char folder[STREAM_PATH_SIZE];
  char name[STREAM_PATH_SIZE];
  char extension[STREAM_PATH_SIZE];
  DWORD fetchedCopy;  // 1: a local copy of a URL, deleted when released
};

struct StreamDevice {
  DEVTBL win;  // tag "DEVTBL"; head.originX and originY are the page's left and top offsets
  StreamLibrary* library;
  QkHandle stream;
  WORD level;  // the stream level the inquiry gave: 0, 7 or 8
  STMVDI* media;
  char fontNames[2][32];  // single-byte and double-byte faces of the run
};

inline StreamDevice* streamOf(MpDeviceHead* block) { return reinterpret_cast<StreamDevice*>(block); }

// A status word of this back-end: code, detail (site low byte, group high
// byte).
constexpr DWORD streamStatus(const char* code, WORD detail) {
  return MpStatusWord(code[0], code[1], BYTE(detail & 0xFF), BYTE(detail >> 8));
}

// A bound entry as its type.
template <class F>
F streamEntry(const StreamDevice* stream, QkEntry entry) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(stream->library->entries[entry]));
}

// The library's error code after a failed call (mgeterr).
inline LONG streamError(const StreamDevice* stream) {
  LONG code = 0;
  streamEntry<QkGeterrFn>(stream, kQkGeterr)(stream->stream, &code);
  return code;
}

inline bool streamEmpty(const char* text) { return !text || !*text; }

// The file table that the engine installs for file outputs.
const MpBackendTable* mpStreamFileTable();

// Entries the core reaches through the file table.
int mpfop_stmtype(MpStatusContext* s, DITBL* device, const DolpEnvRecord* environment);
MpDeviceHead* mpfop_stmopn(MpStatusContext* s, DITBL* device);
int mpfcl_stmcls(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpstm_csins(MpStatusContext* s, DITBL* device);
int mpstm_csejc(MpStatusContext* s, DITBL* device);
int mpstm_print(MpStatusContext* s, DITBL* device);
int mpstm_prclr(MpStatusContext* s, DITBL* device);
int mpstm_pgctl(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpstm_pgset(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpstm_cr(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpstm_hpa(MpStatusContext* s, DITBL* device, MpDeviceHead* block, LONG x);
void mpfop_stmphysofs(DITBL* device, MpDeviceHead* block, LONG out[2]);

// PRINF of a page-description stream output.
void mpqkv_setprinf(DITBL* device);

// Open and close steps.
MpDeviceHead* mpqkv_open(MpStatusContext* s, DITBL* device);
StreamDevice* mpstm_spget(MpStatusContext* s, DITBL* device);
int mpqkv_loadlib(MpStatusContext* s, DITBL* device, StreamDevice* stream);
void mpqkv_freelib(StreamDevice* stream);
void mpqkv_inquire(DITBL* device, StreamDevice* stream);
int mpqkv_start(MpStatusContext* s, DITBL* device, StreamDevice* stream);
int mpqkv_end(MpStatusContext* s, DITBL* device, StreamDevice* stream);
void mpstm_spdel(StreamDevice* stream);
// The print command text of the output (an lp command line).
std::string mpqkv_lpcmd(const DITBL* device);
// The open list of the start; `command` must outlive the list's use.
std::vector<BYTE> mpqkv_openlist(const DITBL* device, const char* command);
// The media work area: made at open (bit 4 of PRINF's function flags
// required), released at close.
int mpqkv_vdstr(MpStatusContext* s, DITBL* device, StreamDevice* stream);
void mpqkv_vdrelease(StreamDevice* stream);

// Page control: the page parameter list (at least the library's 2,048
// bytes), the scale it sends and the colour table.
int mpqkv_pgctl(MpStatusContext* s, DITBL* device, StreamDevice* stream);
std::vector<BYTE> mpqkv_pagelist(const DITBL* device, const MpDeviceHead* block);
void mpqkv_scale(const DITBL* device, WORD out[2]);
int mpqkv_setclrtbl(MpStatusContext* s, DITBL* device, StreamDevice* stream);

// Text: the run's attribute list (with the font names it points at), the
// text request, and the write.
int mpfwr_stmwrt(MpStatusContext* s, DITBL* device, MpDeviceHead* block, MpCharTable* table);
int mpqkv_write(MpStatusContext* s, DITBL* device, StreamDevice* stream, MpCharTable* table);
void mpqkv_fontnames(const DITBL* device, StreamDevice* stream, const MpCharEntry* item);
std::vector<BYTE> mpqkv_attributes(const DITBL* device, StreamDevice* stream, const MpCharEntry* item);
std::vector<BYTE> mpqkv_textrequest(const DITBL* device, const MpDeviceHead* block, const MpCharTable* table);

// Page set.
int mpqkv_pgset(MpStatusContext* s, DITBL* device, StreamDevice* stream);

// Ruled lines and boxes (the core's 64-byte line and 88-byte box records).
int mpfvd_stmksn(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* rule);
int mpfvd_stmbox(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* box);
int mpqkv_ksn(MpStatusContext* s, DITBL* device, StreamDevice* stream, const BYTE* rule);
int mpqkv_box(MpStatusContext* s, DITBL* device, StreamDevice* stream, const BYTE* box);
// The outline of a box (its line attribute block, its sides by side code
// and the four corner radii at `radii`), and its fill (the box record,
// with the grey percent of its shading).
int mpqkv_linebox(MpStatusContext* s, StreamDevice* stream, const BYTE* line, LONG left, LONG top, LONG right,
                  LONG bottom, const BYTE* radii, int sideCode);
int mpqkv_filbox(MpStatusContext* s, StreamDevice* stream, const BYTE* box, int grey);

// Media: the work area's start and end, a file's load (its path split, its
// kind, whether it is a fetched copy), its placement and release; the
// entries that need no action and those file outputs refuse.
int mpfmd_stmvdstr(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpfmd_stmvdend(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
void* mpfmd_stmvdget(MpStatusContext* s, DITBL* device, MpDeviceHead* block, LPCSTR file, int kind, int* loadedKind,
                     int fetched);
int mpfmd_stmvdwrt(MpStatusContext* s, DITBL* device, MpDeviceHead* block, void* media, const RECT* rectangle,
                   int options);
int mpqkv_vdwrt(MpStatusContext* s, DITBL* device, StreamDevice* stream, STMVDI* media, const RECT* rectangle,
                int options);
// Deletes a fetched copy: 0 or the deletion's error word.
int mpfmd_stmvddel(MpStatusContext* s, DITBL* device, MpDeviceHead* block, void* media);
int mpfmd_stmvuet(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpfmd_stmvdrst(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpfmd_stmgraph(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mpfol_stmole2wrt(MpStatusContext* s, DITBL* device, MpDeviceHead* block, LPCSTR file, const RECT* rectangle,
                     int mode);
// Barcodes: drawn (the 28-byte record and its data), data barcodes (the
// 12-byte record) and two-dimensional codes.
int mpfwr_stmrbcd(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* header, const BYTE* data,
                  WORD length);
int mpfwr_stmbcd(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* header, const BYTE* data,
                 WORD length);
int mpqkv_wrrbcd(MpStatusContext* s, DITBL* device, StreamDevice* stream, const BYTE* header, const BYTE* data,
                 WORD length);
int mpqkv_wrwbcd(MpStatusContext* s, DITBL* device, StreamDevice* stream, const BYTE* header, const BYTE* data,
                 WORD length);
int mpqkv_dimbcd(MpStatusContext* s, DITBL* device, StreamDevice* stream, const BYTE* header, const BYTE* data,
                 WORD length);
int mpfmt_stmdeltmpf(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const MpTempFileList* files,
                     int closeFlag);
