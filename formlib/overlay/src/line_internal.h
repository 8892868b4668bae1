// Helpers shared by the line, box and cache code of the library.
#pragma once

#include <functional>

#include "q9tvovl1/ruled_lines.h"

// +1 per axis when logical coordinates grow with device coordinates, else -1.
void GetAxisSign(HDC hdc, int out[2]);
// The logical size of one device pixel at at (the origin when null).
void GetPixelSize(HDC hdc, int* px, int* py, const POINT* at);
// The angle step in radians of polygonal arcs of a radius.
double GetArcStep(HDC hdc, int radius);
// The nearest integer, halves away from zero.
int RoundHalfAway(double value);

// The device length of a logical length along x or y.
int deviceLengthAlong(HDC hdc, int length, bool alongX);
// The logical length of a number of device pixels along x.
int logicalLengthOf(HDC hdc, int devicePixels);

// The drawing objects of one stroke: through the cache, or made here and
// undone when the stroke ends.
class StrokeObjects {
 public:
  StrokeObjects(HDC hdc, FoObjectCache* cache) : hdc_(hdc), cache_(cache) {}
  ~StrokeObjects();
  void pen(int style, int width, COLORREF color);
  void brush(COLORREF color);

 private:
  HDC hdc_;
  FoObjectCache* cache_;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr;
  HGDIOBJ madePen_ = nullptr, madeBrush_ = nullptr;
};

// True when the DC's brush is a solid one.
bool brushIsSolid(HDC hdc);
// A transparent pattern fill: only the pattern's dark pixels of shape are
// painted, in the text colour; extended must cover the shape.
void fillTransparent(HDC hdc, const RECT& extended, const std::function<void()>& shape);

int foDrawAxisLine(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache);
int foDrawSlantLine(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache);
// One quarter arc of a box outline, centre (cx, cy), radius r, quadrant 1
// top-left, 2 top-right, 3 bottom-right, 4 bottom-left, drawn clockwise and
// carrying the dash phase of attr (a working block: width rounded, dash
// entries in dash[0..dashCount)).
int foDrawCornerArc(HDC hdc, int cx, int cy, int r, int quadrant, FoLineAttr* attr, FoObjectCache* cache);
