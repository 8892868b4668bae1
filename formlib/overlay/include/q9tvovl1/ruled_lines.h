// Ruled lines of the overlay drawing library Q9TVOVL1: widths, dash styles
// with their phase carried from line to line, double lines, pixel rounding
// and the pen and brush cache. Positions and lengths are logical units of
// the device context's mapping mode (the print engine passes twips). Dashes
// are drawn segment by segment with solid pens, so they look the same on
// every device.
#pragma once

#include "w32gdi/w32gdi.h"

extern "C" {

// The line attribute block; the drawing calls work on a copy and write back
// only the two phase words.
struct FoLineAttr {
  LONG width;         // logical units; 0: the thinnest line of the device
  LONG style;         // FO_STYLE_*
  LONG endStyle;      // 1 butt ends, 2 ends extended by half the width (both filled), 3 wide pen
  LONG color;         // COLORREF
  LONG dash[6];       // dash and gap lengths (style 8 input; the pattern otherwise)
  LONG dashCount;     // valid entries of dash (style 8 input)
  LONG waveSize;      // style 10: height of the wave
  LONG dashRemain;    // phase carry: length still owed to the cut entry; 0 a fresh entry
  LONG dashIndex;     // phase carry: the entry to continue with
  LONG unitsPerInch;  // for scaling the patterns; 0 measures the device
  LONG flags;         // bit 0: a hairline inside every filled dash of an axis-parallel line
  LONG reserved[2];
};

enum : LONG {
  FO_STYLE_NONE = 0,
  FO_STYLE_SOLID = 1,
  FO_STYLE_DOT = 2,
  FO_STYLE_DASH = 3,
  FO_STYLE_DASHDOT = 4,
  FO_STYLE_LONGDASH = 5,
  FO_STYLE_LONGDASHDOT = 6,
  FO_STYLE_LONGDASHDOTDOT = 7,
  FO_STYLE_USER = 8,
  FO_STYLE_DOUBLE = 9,
  FO_STYLE_WAVE = 10,
};

// One cached pen or brush.
struct FoCachedPen {
  LONG style, widthX, widthY, color;
  HPEN pen;
};
struct FoCachedBrush {
  LONG style, color, hatch;
  HBRUSH brush;
};

// The drawing object cache: zeroed by its owner, lives from StartMngObject to
// EndMngObject on one device context. Entry 0 is the most recently used; an
// entry without a handle ends its list.
struct FoObjectCache {
  FoCachedPen pens[6];
  HPEN nullPen;  // made on first use
  FoCachedBrush brushes[6];
  HBRUSH hollowBrush;  // made on first use
  HGDIOBJ savedPen;    // selected before StartMngObject
  HGDIOBJ savedBrush;
};

// Draws one ruled line: 1, or 0 when attr is null or its pattern invalid.
// cache null: the objects are made for this call and the DC's restored.
int foExtLine(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache);
// The dash pattern of a style into out: its entry count; 0 style 0; 1 for
// the solid styles (nothing written); -1 for bad arguments or patterns.
int foGetLineStyle(HDC hdc, int style, int width, const int* userDash, int userCount, int* out, int outCapacity,
                   int unitsPerInch);

// Pixel grid helpers.
int GetPixToLog(HDC hdc);       // logical units a device pixel along x, at least 1; 0 for no DC
int GetMinimumLength(HDC hdc);  // the shortest drawable length
int RoundLineWidth(HDC hdc, int width);
void RoundLinePosition(HDC hdc, POINT* pt);

// The pen and brush cache.
void StartMngObject(HDC hdc, FoObjectCache* cache);
void EndMngObject(HDC hdc, FoObjectCache* cache);
// 1 selected (the replaced object in previous), 0 the current one matches,
// -1 no DC or the object could not be made.
int foSelectPen(HDC hdc, int style, int widthX, int widthY, COLORREF color, HGDIOBJ* previous, FoObjectCache* cache);
int foSelectBrush(HDC hdc, int style, COLORREF color, LONG hatch, HGDIOBJ* previous, FoObjectCache* cache);

}  // extern "C"

extern "C" {

// The box shape record (28 bytes): the open sides (one side number 1 top,
// 2 right, 3 bottom, 4 left, or two adjacent ones as two hexadecimal digits)
// and the corner radii in logical units.
struct FoBoxShape {
  LONG openSides;
  WORD radiusTopLeft;
  WORD radiusTopRight;
  WORD radiusBottomRight;
  WORD radiusBottomLeft;
  BYTE reserved[16];
};

// Fill densities: per mille (the 17 patterns), 0 none, 1001 the brush
// selected into the DC. Fill flag bit 0: transparent fill.
enum : int { FO_FILL_NONE = 0, FO_FILL_SELECTED = 1001 };

// Draws a box, its corners square or rounded by their radii: 1, or 0 for
// null arguments, invalid open sides (after the fill) or a rejected pattern.
int foExtRectangle(HDC hdc, int x1, int y1, int x2, int y2, int fillDensity, int fillFlags, FoLineAttr* attr,
                   FoBoxShape* shape, FoObjectCache* cache);
// Draws an ellipse with centre (cx, cy) and semi-axes rx, ry, each signed
// like its logical axis: 1, or 0 for null arguments, semi-axes of the wrong
// sign or a rejected pattern. The dash pattern starts at angle 0 on every
// ellipse; the phase words are left as they are.
int foExtEllipse(HDC hdc, int cx, int cy, int rx, int ry, int fillDensity, int fillFlags, FoLineAttr* attr,
                 FoObjectCache* cache);
// The stock NULL_BRUSH for 0, a new pattern brush for the 17 densities (the
// caller deletes it), else 0.
HBRUSH foGetHatchBrush(int density);

}  // extern "C"
