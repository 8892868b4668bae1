// The exported entries of the linear symbols: parameter blocks, the switch
// of the DC to device units and back, and the dispatch by symbology.
#include <climits>
#include <cstring>

#include "engine.h"

namespace bcod {

// Turns an exported call into a BarCodeState, lets runHandler pass it to the handler for the
// requested type, and copies the results back to the caller. FBarCodeDrawEx works in device units:
// it switches the DC to MM_TEXT before it fills the state and has to switch it back on success and
// failure alike. The size and info calls leave the mapping mode alone and run the handler with
// draw false. A handler's failure comes back through s.error, and the caller's block and rectangle
// are written only after success.
int code39DiHandler(HDC, BarCodeState&, bool, bool);

int runHandler(HDC hdc, DWORD type, BarCodeState& s, bool draw) {
  switch (type) {
    case 1:
    case 2:
    case 4:
    case 8:
      return eanHandler(hdc, s, draw);
    case BCT_NW7:
      return nw7Handler(hdc, s, draw);
    case BCT_CODE39:
      return code39Handler(hdc, s, draw);
    case BCT_CODE128:
      return code128Handler(hdc, s, draw);
    case BCT_ITF:
    case BCT_INDUSTRIAL25:
    case BCT_ITF14:
    case BCT_ITF16:
    case BCT_ITF6:
      return itfHandler(hdc, s, draw, type);
    case BCT_UPCA:
      return upcAHandler(hdc, s, draw);
    case BCT_UPCE:
      return upcEHandler(hdc, s, draw);
    case BCT_CODE39_DI:
      return code39DiBarsHandler(hdc, s, draw);
    case BCT_CODE39_DI_TEXT:
      return code39DiTextHandler(hdc, s, draw);
    case BCT_GS1_128:
      return gs1Handler(hdc, s, draw);
    case BCT_GS1_128_AI91:
      return ai91Handler(hdc, s, draw);
    case BCT_ADDON:
      if (draw) return addOnHandler(hdc, s, draw);
      s.error = BCE_PARAM;  // the add-on is drawn only, as part of a pair
      return 0;
    default:
      s.error = BCE_PARAM;
      return 0;
  }
}

namespace {

// A null error pointer is accepted, so callers may leave the error code out.
void setError(short* error, short code) {
  if (error) *error = code;
}

// The state's fields from a parameter block (flags 0 without one).
void fillFromParam(BarCodeState& s, const BarCodeParam* param) {
  if (!param) return;
  s.flags = param->dwFlags;
  s.moduleWidth = param->lModuleWidth;
  s.gap = param->lGap;
  // Without BCF_ANGLE the block's lAngle is ignored and the symbol is laid out at 0.
  s.angle = param->dwFlags & BCF_ANGLE ? normaliseAngle(param->lAngle) : 0;
  s.quietWidth = param->lQuietWidth;
  s.ratio = param->wRatio;
  s.barHeight = param->lBarHeight;
  // The text gap has no field: a caller that sets its flag gets a gap of 0.
  s.textGap = 0;
}

void writeParam(BarCodeParam* param, const BarCodeState& s) {
  if (!param) return;
  param->dwFlags = s.flags;
  param->lModuleWidth = s.moduleWidth;
  param->lGap = s.gap;
  param->lAngle = s.angle;
  param->lQuietWidth = s.quietWidth;
  param->wRatio = s.ratio;
  // Without the flag the block keeps its old lBarHeight, even when the handler has fitted a height
  // of its own.
  if (s.flags & BCF_BAR_HEIGHT) param->lBarHeight = s.barHeight;
}

}  // namespace

}  // namespace bcod

using namespace bcod;

ZUN_EXPORT DWORD WINAPI FBarCodeGetFunc(void) { return BCT_SUPPORTED; }

ZUN_EXPORT BOOL WINAPI FBarCodeDrawEx(HDC hdc, RECT* rect, DWORD type, const char* data, int length,
                                      BarCodeParam* param, short* error) {
  // The add-on type belongs to FMultiBarCodeDraw alone.
  if (!hdc || !rect || !data || type == BCT_ADDON) return setError(error, BCE_PARAM), FALSE;
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  MapModeSave save;
  // The corners are converted together with the mode; the previous mode and the saved extents are
  // needed again on both ways out.
  const int previous = switchMapMode(hdc, MM_TEXT, corners, 2, save);
  BarCodeState s;
  fillFromParam(s, param);
  s.data = data;
  s.length = length;
  s.left = corners[0].x;
  s.top = corners[0].y;
  s.width = corners[1].x - corners[0].x;
  s.height = corners[1].y - corners[0].y;
  // Every exit after the switch must pass through here or the DC stays in MM_TEXT. No points are
  // converted, so the caller's rectangle keeps its values.
  auto fail = [&](short code) {
    switchMapMode(hdc, previous, nullptr, 0, save);
    setError(error, code);
    return FALSE;
  };
  if (length <= 0) return fail(BCE_PARAM);
  // GHND zero-fills the block, so the extra byte ends the copy with a NUL: 5 characters take 6
  // bytes, the last one 0.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(length) + 1);
  char* copy = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!copy) {
    if (block) GlobalFree(block);
    return fail(BCE_MEMORY);
  }
  std::memcpy(copy, data, static_cast<size_t>(length));
  s.data = copy;
  const bool ok = runHandler(hdc, type, s, !(s.flags & BCF_MEASURE));
  // Freed before the result is tested, so both outcomes release the copy. s.data must not be read
  // after this point.
  GlobalUnlock(block);
  GlobalFree(block);
  if (!ok) return fail(s.error);
  writeParam(param, s);
  // The handler may have changed the box, so the corners are rebuilt from the state and converted
  // back to the caller's units.
  corners[0] = POINT{s.left, s.top};
  corners[1] = POINT{s.left + s.width, s.top + s.height};
  switchMapMode(hdc, previous, corners, 2, save);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return TRUE;
}

ZUN_EXPORT BOOL WINAPI FBarCodeDraw(HDC hdc, RECT* rect, DWORD type, const char* data, BarCodeParam* param,
                                    short* error) {
  // Null data gives length 0 without reaching strlen; FBarCodeDrawEx then rejects the null
  // pointer.
  return FBarCodeDrawEx(hdc, rect, type, data, data ? static_cast<int>(std::strlen(data)) : 0, param, error);
}

// The length argument is ignored and strlen decides, so the datum ends at its first NUL. The block
// is only read here; the result is the return value, with 0 for failure.
ZUN_EXPORT int WINAPI FGetBarCodeSizeEx(HDC hdc, DWORD type, const char* data, int, BarCodeParam* param, short* error) {
  if (!param || !(param->dwFlags & BCF_MODULE_WIDTH)) return setError(error, BCE_PARAM), 0;
  BarCodeState s;
  fillFromParam(s, param);
  // Bits are forced on and others masked off in the state's copy of the flags alone; the forced
  // bits survive the mask.
  s.flags = (param->dwFlags | 0x90000001u) & 0xF72F77FFu;
  s.barHeight = 10;
  s.data = data ? data : "";
  s.length = data ? static_cast<int>(std::strlen(data)) : 0;
  // The rectangle is practically unbounded, because the length is to follow from the module width
  // and not from the space available.
  s.width = INT_MAX;
  s.height = INT_MAX;
  if (s.length == 0) return setError(error, BCE_LENGTH), 0;
  if (!runHandler(hdc, type, s, false)) return setError(error, s.error), 0;
  // With the quiet zones outside, the caller gets the length of the bars alone.
  return s.flags & BCF_QUIET_OUTSIDE ? s.barsLength : s.totalLength;
}

ZUN_EXPORT int WINAPI FGetBarCodeSize(HDC hdc, DWORD type, const char* data, BarCodeParam* param, short* error) {
  return FGetBarCodeSizeEx(hdc, type, data, 0, param, error);
}

ZUN_EXPORT BOOL WINAPI FGetBarCodeInfo(HDC hdc, DWORD type, BarCodeParam* param, short* error) {
  if (!hdc || !param) return setError(error, BCE_PARAM), FALSE;
  // The block carries no data: the handlers see an empty datum (257) in an
  // empty rectangle, never undefined fields.
  BarCodeState s;
  fillFromParam(s, param);
  s.data = "";
  s.length = 0;
  if (!runHandler(hdc, type, s, false)) return setError(error, s.error), FALSE;
  writeParam(param, s);
  return TRUE;
}
