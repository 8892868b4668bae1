// Media on the Windows printer: bitmaps, Windows and enhanced metafiles,
// images converted to bitmaps, OLE objects and the page's background
// pattern. The core keeps a media handle (the movable block of a
// MpMediaDescriptor) from load to release.
#pragma once

#include <cstdint>

#include "engine.h"
#include "q9tvole2/q9tvole2.h"

struct DEVTBL;

// Media kinds shared with the core.
#define MP_MEDIA_WMF 0
#define MP_MEDIA_IMAGE 6  // TIFF, GIF, JFX
#define MP_MEDIA_BMP 10
#define MP_MEDIA_JPEG 12  // JPEG, PCX
#define MP_MEDIA_EMF 13
#define MP_MEDIA_WMF_FILE 14
#define MP_MEDIA_PNG 15
#define MP_MEDIA_BY_EXTENSION 0x8000

// Metafile forms.
#define MP_METAFILE_PLAIN 0
#define MP_METAFILE_PLACEABLE 1
#define MP_METAFILE_ENHANCED 2

// Option word of a media draw.
#define MP_PLACE_KEEP_ASPECT 0x01
#define MP_PLACE_CENTRE 0x02
#define MP_PLACE_NO_STRETCH 0x04
#define MP_PLACE_RESOLUTION2 0x10
#define MP_PLACE_OPAQUE 0x20
#define MP_PLACE_RESOLUTION0 0x40

// One loaded media file.
struct MpMediaDescriptor {
  WORD kind;
  HANDLE object;                  // the metafile (HMETAFILE), or the memory block holding a BMP file
  LONG width, height;             // in the picture's own units
  LONG form;                      // MP_METAFILE_*
  UraHandle file;                 // open while loading
  HGLOBAL work;                   // read buffer while loading
  LONG resolutionX, resolutionY;  // units per inch; 0 not given
  HENHMETAFILE enhanced;
  HGLOBAL header;   // the enhanced metafile's header while loading
  WORD deleteFile;  // 1: the file is a local copy deleted with the media
  char fileName[MP_NAME_SIZE];
  DWORD objectSize;  // bytes of the BMP file in `object`
};

typedef std::int32_t (*MpConvertToBitmapDpi)(const char* input, const char* output, std::int32_t* detail,
                                             std::int32_t dpiX, std::int32_t dpiY, std::int32_t rotation);
typedef BOOL (*MpTransparentBlt)(HDC dest, int xDest, int yDest, int wDest, int hDest, HDC source, int xSource,
                                 int ySource, int wSource, int hSource, UINT transparent);

// The OLE drawing library of an output (movable memory, kept in the device
// block from the first OLE object to the media end).
struct MpOleBlock {
  HMODULE module;
  PoleDrawRecord record;
  char name[MP_NAME_SIZE];
  PoleInitEntry init;
  PoleDrawEntry draw;
  PoleExitEntry exit;
};

// The media state of an output (DEVTBL).
struct MpWinMedia {
  HDC memoryDc;                     // made at the first BMP load, compatible with the drawing context
  HGLOBAL oleBlock;                 // MpOleBlock
  BYTE exactSize;                   // 1: bitmap sizes in twips are rounded up
  BYTE transparent;                 // 1: bitmaps leave the transparent colour out
  BYTE transparentColour[3];        // red, green, blue
  LONG fixedResolutions[2][2];      // resolution mode 1: {x, y}, the second for variant 2
  BYTE converterState;              // 0 not tried, 1 the bitmap converter bound, 2 the image program
  MpConvertToBitmapDpi convert;     // its module is modules.mediaConverter
  MpTransparentBlt transparentBlt;  // "msimg32.dll" is modules.mediaImage
};

// A rectangle in twips or pixels.
struct MpRect {
  LONG left, top, right, bottom;
};
// Where a picture goes: destination, source (in picture twips) and clip.
struct MpPlacement {
  MpRect d, s, k;
};

// Media kind by the file name's extension; -1 none.
int mpfmd_KindOfName(const char* fileName);

// The back-end's media entries behind the core's media calls.
int mpfmd020_vdstr(MpStatusContext* status, DITBL* device, DEVTBL* block);
HGLOBAL mpfmd021_vdget(MpStatusContext* status, DITBL* device, DEVTBL* block, LPCSTR file, int kind, int* loadedKind,
                       int deleteFlag);
int mpfmd022_vduet(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfmd023_graph(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfmd025_vdwrt(MpStatusContext* status, DITBL* device, DEVTBL* block, HGLOBAL media, const RECT* rectangle,
                   int option);
int mpfmd027_vddel(MpStatusContext* status, DITBL* device, DEVTBL* block, HGLOBAL media);
int mpfmd029_vdend(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfmd030_vdrst(MpStatusContext* status, DITBL* device, DEVTBL* block);
// 1 drawn, 0 not.
int mpfmd037_bkptn(MpStatusContext* status, DITBL* device, DEVTBL* block, LPCSTR pattern, int overlaySwitch);
// What close releases of the media: the memory context, the OLE library.
void mpfmd_closemedia(MpStatusContext* status, DITBL* device, DEVTBL* block);

// Readers.
int mpfmd320_ibmp(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfmd321_gtbmp(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media);
int mpfmd301_gtmf(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media);
int mpfmd303_gtemf(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media);

// The checked layout of a BMP file held in memory; false when a header
// field, the colour table or the pixel rows reach past `size` bytes.
struct MpBmpLayout {
  LONG width, height;  // height negative: top-down rows
  WORD bits;
  DWORD compression;
  DWORD colours;     // entries of the colour table
  DWORD entryBytes;  // 3 (core header) or 4
  DWORD tableOffset, pixelOffset;
  DWORD masks[3];   // BI_BITFIELDS
  LONG ppmX, ppmY;  // pixels per metre; 0 with the core header
  bool core;
};
bool mpBmpLayout(const BYTE* file, DWORD size, MpBmpLayout* layout);

// Drawing (resolution, placement, the three kinds).
void mpfmd_Resolution(const DITBL* device, const DEVTBL* block, const MpMediaDescriptor* media, int option,
                      bool metafile, LONG* x, LONG* y);
// The picture's size in twips at a resolution.
void mpMediaTwips(const MpMediaDescriptor* media, LONG x, LONG y, bool roundUp, LONG* w, LONG* h);
MpPlacement mpfmd_Placement(const MpRect& r, LONG w, LONG h, int option, bool exactSize);
int mpfmd322_wrbmp(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media,
                   const RECT* rectangle, int option);
int mpfmd310_wrmf(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media,
                  const RECT* rectangle, int option);
int mpfmd312_wremf(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media,
                   const RECT* rectangle, int option);

// Converted images and OLE objects.
int mpfmd_wrjpg(MpStatusContext* status, DITBL* device, DEVTBL* block, MpMediaDescriptor* media, const RECT* rectangle,
                int option);
// The image program's command line: 0, or -1 when it does not fit.
int mpImageProgramCommand(char* out, size_t size, const char* program, const char* image, const char* bitmap);
int mpfol001_Control(MpStatusContext* status, DITBL* device, DEVTBL* block, LPCSTR file, const RECT* rectangle,
                     BYTE option, LONG value);
int mpfol_Unload(DEVTBL* block);
// The back-end's OLE entry behind the core's mpfol000_ole2wrt.
int mpfol_ole2wrt(MpStatusContext* status, DITBL* device, DEVTBL* block, LPCSTR file, const RECT* rectangle, int mode);

// An overlay file drawn once as the background of a media draw: 1 drawn,
// 0 not.
int mpfvd040_bkovl(MpStatusContext* status, DITBL* device, DEVTBL* block, LPCSTR path);
