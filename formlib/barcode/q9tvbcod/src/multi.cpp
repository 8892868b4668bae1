// A main symbol followed by its add-on: EAN/UPC with a 2- or 5-digit add-on,
// ITF-14/16 with a 6-digit ITF add-on.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine.h"

namespace bcod {

namespace {

// Draws a main bar code and its add-on as one unit, or passes data too short for an add-on to the
// single-symbol routine. The exported entry tells the two cases apart by data length and converts
// the rectangle to pixels for drawPair. That function copies the caller's settings into two
// states, splits the digits, settles one module width for both symbols and lays their boxes along
// the reading direction. The main symbol is drawn first, because its final box is clipped out
// before an EAN or UPC add-on is drawn.
void setError(short* error, short code) {
  if (error) *error = code;
}

// The angle counts only with BCF_ANGLE set; otherwise the state gets 0, so later code can test the
// angle without looking at the flag.
void stateFrom(BarCodeState& s, const BarCodeParam& p) {
  s.flags = p.dwFlags;
  s.moduleWidth = p.lModuleWidth;
  s.gap = p.lGap;
  s.angle = p.dwFlags & BCF_ANGLE ? normaliseAngle(p.lAngle) : 0;
  s.quietWidth = p.lQuietWidth;
  s.ratio = p.wRatio;
  s.barHeight = p.lBarHeight;
}

// Mirrors stateFrom field by field, so a setting added to one needs its line in the other to get
// back to the caller.
void paramFrom(BarCodeParam& p, const BarCodeState& s) {
  p.dwFlags = s.flags;
  p.lModuleWidth = s.moduleWidth;
  p.lGap = s.gap;
  p.lAngle = s.angle;
  p.lQuietWidth = s.quietWidth;
  p.wRatio = s.ratio;
  p.lBarHeight = s.barHeight;
}

// Digit count of a complete main symbol, from which split works out how many digits the data
// leaves out.
int mainLength(DWORD type) {
  switch (type) {
    case 4:
      return 8;
    case 8:
      return 13;
    case BCT_UPCA:
      return 12;
    case BCT_UPCE:
      return 6;
    case BCT_ITF14:
      return 14;
    case BCT_ITF16:
      return 16;
    default:
      return 0;
  }
}

// Modules with quiet zones / bars only, for the fitting.
int eanModules(DWORD type, bool barsOnly) {
  if (type == 4) return barsOnly ? 67 : 74;
  if (type == BCT_UPCE) return barsOnly ? 51 : 58;
  return barsOnly ? 95 : 106;
}
// Any count other than 2 is taken as a 5-digit add-on. The 5 extra modules are its quiet zone.
int addOnModules(int digits, bool barsOnly) { return digits == 2 ? (barsOnly ? 20 : 25) : (barsOnly ? 47 : 52); }

// The split of the data between main and add-on; false when none fits.
bool split(int n, int a, int b, DWORD M, DWORD A, int& mainChars, int& addChars) {
  const bool mAdd = M & BCF_ADD_CHECK, aAdd = A & BCF_ADD_CHECK;
  const bool mRep = M & BCF_REPLACE_CHECK, aRep = A & BCF_REPLACE_CHECK;
  // Number of digits the data lacks against two complete symbols; negative when there are too
  // many.
  const int s = a + b - n;
  auto set = [&](int x, int y) { return mainChars = x, addChars = y, true; };
  switch (s) {
    case 0:
      return set(a, b);
    case 1:
      // A symbol with BCF_ADD_CHECK goes short first. For type 8 with 17 digits, a = 13 and b = 5,
      // so s = 1 and the main symbol takes 12 digits, the add-on 5.
      if (mAdd) return set(a - 1, b);
      if (aAdd) return set(a, b - 1);
      // Without BCF_ADD_CHECK on either side the main symbol goes short, unless its
      // BCF_REPLACE_CHECK demands the full count; then the add-on does.
      if (!mRep) return set(a - 1, b);
      if (!aRep) return set(a, b - 1);
      return false;
    case 2:
      if (mAdd && aAdd) return set(a - 1, b - 1);
      // One symbol can lack two digits: ITF-14 with 18 digits and only the main symbol's
      // BCF_ADD_CHECK set splits into 12 and 6.
      if (mAdd && !mRep) return set(a - 2, b);
      if (mAdd && !aRep) return set(a - 1, b - 1);
      if (aAdd && !mRep) return set(a - 1, b - 1);
      if (aAdd && !aRep) return set(a, b - 2);
      if (!mAdd && !aAdd && !mRep && !aRep) return set(a - 1, b - 1);
      return false;
    case 3:
      if (mAdd && aAdd && !mRep && !aRep) return set(a - 2, b - 1);
      if (!mAdd && aAdd && !mRep && !aRep) return set(a - 1, b - 2);
      if (mAdd && !aAdd && !mRep && !aRep) return set(a - 2, b - 1);
      if (mAdd && aAdd && mRep && !aRep) return set(a - 1, b - 2);
      if (mAdd && aAdd && !mRep && aRep) return set(a - 2, b - 1);
      return false;
    case 4:
      if (mAdd && aAdd && !mRep && !aRep) return set(a - 2, b - 2);
      return false;
    default:
      return false;
  }
}

// The ITF length of d digits at module width m (ratio of the state).
long long itfLength(const BarCodeState& s, int d, int m, int Q) {
  // The ratio holds the narrow units in its high byte and the wide units in its low byte, so
  // 0x0103 is 1:3. A zero in either gives -1, which drawPair turns into an error.
  const int nu = s.ratio >> 8, wu = s.ratio & 0xFF;
  if (nu < 1 || wu < 1) return -1;
  // The division truncates, so the wide bar keeps the exact ratio only when m is a multiple of nu.
  const long long u = m / nu, W = wu * u;
  const bool outside = s.flags & BCF_QUIET_OUTSIDE;
  // Each digit takes three narrow and two wide elements, start and stop together W + 6m, and a
  // quiet zone 10m. With BCF_QUIET_OUTSIDE just one zone is counted. For d = 14, m = 1 and 1:3 the
  // sum is 3 + 14 * 9 + 26 = 155, or 145 outside.
  long long len = W + d * (3LL * m + 2 * W) + (outside ? 16LL : 26LL) * m;
  // Q is the least quiet zone: with m = 2 and Q = 30, each counted zone grows by 10.
  if (10LL * m < Q) len += (Q - 10LL * m) * (outside ? 1 : 2);
  if (s.flags & BCF_BEARER) len += static_cast<long long>(s.quietWidth) * (outside ? 1 : 2);
  return len;
}

// The band of a symbol along the reading direction inside the rectangle
// shrunk by one unit on every side.
RECT band(const RECT& r, int angle, int offset, int length) {
  // The offset runs in the reading direction, so 180 and 270 degrees measure it back from the
  // right or bottom edge. In a rectangle from 0 to 400, offset 31 and length 212 give 32 to 244 at
  // 0 degrees, but 156 to 368 at 180.
  RECT b{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  switch (angle) {
    case 90:
      b.top += offset;
      b.bottom = b.top + length;
      break;
    case 180:
      b.right -= offset;
      b.left = b.right - length;
      break;
    case 270:
      b.bottom -= offset;
      b.top = b.bottom - length;
      break;
    default:
      b.left += offset;
      b.right = b.left + length;
  }
  return b;
}

void setRect(BarCodeState& s, const RECT& r) {
  s.left = r.left;
  s.top = r.top;
  s.width = r.right - r.left;
  s.height = r.bottom - r.top;
}

RECT boxOf(const BarCodeState& s) { return RECT{s.left, s.top, s.left + s.width, s.top + s.height}; }

}  // namespace

// Expects a device context in MM_TEXT. The rectangle and param are written only at the end, so an
// error leaves both as they were, even if the main symbol is already drawn.
short drawPair(HDC hdc, RECT& rect, DWORD type, const char* data, MultiBarCodeParam* param) {
  const int n = static_cast<int>(std::strlen(data));
  const bool itf = type == BCT_ITF14 || type == BCT_ITF16;
  BarCodeState mainS, addS;
  DWORD pairFlags = 0;
  int gap = 0;
  bool gapGiven = false;
  if (param) {
    pairFlags = param->dwFlags;
    stateFrom(mainS, param->main);
    stateFrom(addS, param->addOn);
    gapGiven = pairFlags & 0x01000010u;
    if (gapGiven) gap = param->lGap;
  }
  if (mainS.flags & BCF_NO_CENTRE) pairFlags |= BCF_NO_CENTRE;
  if (pairFlags & BCF_NO_CENTRE) mainS.flags |= BCF_NO_CENTRE, addS.flags |= BCF_NO_CENTRE;
  addS.angle = mainS.angle;
  addS.flags = (addS.flags & ~BCF_ANGLE) | (mainS.flags & BCF_ANGLE);
  if (itf) {
    for (BarCodeState* s : {&mainS, &addS}) {
      if (!(s->flags & BCF_BEARER)) s->quietWidth = 0;
      // A default is needed here because itfLength rejects a zero ratio.
      if (!(s->flags & BCF_RATIO)) s->ratio = 0x0103;
    }
  }
  const int a = mainLength(type);
  int b;
  if (itf) {
    b = 6;
  } else {
    // The main symbol may be complete or one digit short: for type 8, 14 or 15 digits mean a
    // 2-digit add-on and 17 or 18 a 5-digit one, while 16 fit neither.
    const int extra = n - a;
    if (extra == 1 || extra == 2)
      b = 2;
    else if (extra == 4 || extra == 5)
      b = 5;
    else
      return BCE_LENGTH;
    addS.flags &= ~BCF_ADD_CHECK;
  }
  int mainChars, addChars;
  if (!split(n, a, b, mainS.flags, addS.flags, mainChars, addChars)) return BCE_LENGTH;
  const std::string mainData(data, static_cast<size_t>(mainChars));
  const std::string addData(data + mainChars, static_cast<size_t>(std::max(0, n - mainChars)));
  const int angle = mainS.angle;
  const bool turned = angle == 90 || angle == 270;
  const int along = (turned ? rect.bottom - rect.top : rect.right - rect.left) - 1;
  // One module width for both symbols.
  if (mainS.flags & BCF_MODULE_WIDTH)
    addS.moduleWidth = mainS.moduleWidth, addS.flags |= BCF_MODULE_WIDTH;
  else if (addS.flags & BCF_MODULE_WIDTH)
    mainS.moduleWidth = addS.moduleWidth, mainS.flags |= BCF_MODULE_WIDTH;
  const int Q = deviceLength(hdc, angle, 5080);
  if (!(mainS.flags & BCF_MODULE_WIDTH)) {
    int units;
    if (!itf) {
      units = eanModules(type, mainS.flags & BCF_QUIET_OUTSIDE) + addOnModules(b, addS.flags & BCF_QUIET_OUTSIDE);
    } else {
      units = static_cast<int>(itfLength(mainS, a, mainS.ratio >> 8, 0) + itfLength(addS, 6, mainS.ratio >> 8, 0));
    }
    if (!gapGiven) units += 10;
    if (units <= 0) return BCE_LENGTH;
    // Type 8 with a 5-digit add-on, inner quiet zones and the default gap needs 106 + 52 + 10 =
    // 168 units, so 399 pixels give m = 2. For ITF the factor makes m a multiple of the narrow
    // units. The minimum of 1 leaves a tight rectangle to the shortening below.
    const int m = std::max(1, (along - (gapGiven ? gap : 0)) / units) * (itf ? (mainS.ratio >> 8) : 1);
    mainS.moduleWidth = addS.moduleWidth = m;
    mainS.flags |= BCF_MODULE_WIDTH;
    addS.flags |= BCF_MODULE_WIDTH;
  }
  const int m = mainS.moduleWidth;
  long long mainLen, addLen;
  if (!itf) {
    mainLen = static_cast<long long>(eanModules(type, mainS.flags & BCF_QUIET_OUTSIDE)) * m;
    addLen = static_cast<long long>(addOnModules(b, addS.flags & BCF_QUIET_OUTSIDE)) * m;
  } else {
    mainLen = itfLength(mainS, a, m, Q);
    addLen = itfLength(addS, 6, m, Q);
    if (mainLen <= 0 || addLen <= 0) return BCE_OVERFLOW;
  }
  if (!gapGiven) gap = 10 * m;
  long long total = mainLen + gap + addLen;
  // The lengths stay in 64 bits up to this test, so the later casts to int lose nothing.
  if (total > INT_MAX) return BCE_OVERFLOW;
  const int offset = pairFlags & BCF_NO_CENTRE ? 0 : std::max(0LL, (along - total) / 2);
  bool withAddOn = true;
  if (total > along) {
    const long long excess = total - along;
    // The add-on gives way first. With main 212, gap 20 and add-on 104, 300 pixels cut the add-on
    // to 68; 220 drop it and keep the main symbol whole; 200 also cut the main symbol to 200.
    if (excess > addLen) {
      withAddOn = false;
      const long long beyond = excess - addLen - gap;
      if (beyond > 0) mainLen -= beyond;
    } else {
      addLen -= excess;
    }
  }
  if (mainLen <= 0) return BCE_PARAM;
  setRect(mainS, band(rect, angle, offset, static_cast<int>(mainLen)));
  if (type == BCT_UPCA) {
    RECT r = boxOf(mainS);
    // eanModules counts 106 modules for UPC-A too; this widens the box to 113 towards the add-on.
    // mainLen stays as it is, so the add-on does not move.
    const int grow = 7 * m;
    if (angle == 0)
      r.right = std::min<LONG>(rect.right - 1, r.right + grow);
    else if (angle == 90)
      r.bottom = std::min<LONG>(rect.bottom - 1, r.bottom + grow);
    else if (angle == 180)
      r.left = std::max<LONG>(rect.left + 1, r.left - grow);
    else
      r.top = std::max<LONG>(rect.top + 1, r.top - grow);
    setRect(mainS, r);
  }
  std::string mainCopy = mainData, addCopy = addData;
  // The state holds a bare pointer, so the string must outlive the handler call.
  mainS.data = mainCopy.c_str();
  mainS.length = static_cast<int>(mainCopy.size());
  if (!runHandler(hdc, type, mainS, true)) return mainS.error;
  RECT result = boxOf(mainS);
  if (withAddOn && addLen > 0) {
    const int addOffset = offset + static_cast<int>(mainLen) + gap;
    RECT r = band(rect, angle, addOffset, static_cast<int>(addLen));
    if (addS.flags & BCF_QUIET_OUTSIDE) {
      if (angle == 0)
        r.right = rect.right - 1;
      else if (angle == 90)
        r.bottom = rect.bottom - 1;
      else if (angle == 180)
        r.left = rect.left + 1;
      else
        r.top = rect.top + 1;
    }
    setRect(addS, r);
    addS.data = addCopy.c_str();
    addS.length = static_cast<int>(addCopy.size());
    int ok;
    if (!itf) {
      HRGN saved = CreateRectRgn(0, 0, 0, 0);
      // GetClipRgn returns 1 only when a clip region is set. Otherwise saved becomes null, and
      // selecting null later removes the exclusion again.
      if (saved && GetClipRgn(hdc, saved) != 1) DeleteObject(saved), saved = nullptr;
      ExcludeClipRect(hdc, result.left, result.top, result.right, result.bottom);
      ok = runHandler(hdc, BCT_ADDON, addS, true);
      SelectClipRgn(hdc, saved);
      // SelectClipRgn works on a copy, so the region can be deleted at once.
      if (saved) DeleteObject(saved);
    } else {
      addS.flags &= ~BCF_QUIET_OUTSIDE;
      ok = runHandler(hdc, BCT_ITF6, addS, true);
    }
    if (!ok) return addS.error;
    const RECT ab = boxOf(addS);
    result = RECT{std::min(result.left, ab.left), std::min(result.top, ab.top), std::max(result.right, ab.right),
                  std::max(result.bottom, ab.bottom)};
  }
  if (param) {
    // Hands back the settled width and gap. BCF_MODULE_WIDTH is now set, so a second call with the
    // same param keeps this width instead of fitting anew.
    param->dwFlags = pairFlags;
    paramFrom(param->main, mainS);
    if (withAddOn) paramFrom(param->addOn, addS);
    param->lGap = gap;
  }
  rect = result;
  return 0;
}

}  // namespace bcod

using namespace bcod;

ZUN_EXPORT BOOL WINAPI FMultiBarCodeDraw(HDC hdc, RECT* rect, DWORD type, const char* data, MultiBarCodeParam* param,
                                         short* error) {
  if (!hdc || !rect || !data) return setError(error, BCE_PARAM), FALSE;
  const int n = static_cast<int>(std::strlen(data));
  bool single;
  switch (type) {
    case 4:
      single = n < 9;
      break;
    case 8:
      single = n < 14;
      break;
    case BCT_UPCA:
      single = n < 13;
      break;
    case BCT_UPCE:
      single = n < 7;
      break;
    case BCT_ITF14:
      single = n <= 14;
      break;
    case BCT_ITF16:
      single = n <= 16;
      break;
    case BCT_ITF6:
      single = true;
      break;
    default:
      return setError(error, BCE_PARAM), FALSE;
  }
  // Works on a copy so that the caller's settings change only when the drawing succeeds.
  if (single) {
    BarCodeParam copy{};
    if (param) copy = param->main;
    const BOOL ok = FBarCodeDrawEx(hdc, rect, type, data, n, param ? &copy : nullptr, error);
    if (ok && param) param->main = copy;
    return ok;
  }
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  MapModeSave save;
  // The corners are converted to pixels for drawPair and back afterwards, on failure too, so the
  // caller's map mode is restored on both paths.
  const int previous = switchMapMode(hdc, MM_TEXT, corners, 2, save);
  RECT r{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  const short e = drawPair(hdc, r, type, data, param);
  corners[0] = POINT{r.left, r.top};
  corners[1] = POINT{r.right, r.bottom};
  switchMapMode(hdc, previous, corners, 2, save);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  if (e) return setError(error, e), FALSE;
  return TRUE;
}
