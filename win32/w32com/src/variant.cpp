// VARIANT: copying, clearing and Windows' conversions among VT_EMPTY,
// VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_ERROR and the
// interface types. Numbers become decimal text with "." as the decimal
// point, whatever the locale; text that is no number is a type mismatch,
// a number out of the target's range an overflow.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "com_internal.h"

namespace {

bool isInterface(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// Accepts plain types only: a type with VT_BYREF or VT_ARRAY set matches no case, and neither does
// VT_VARIANT.
bool isKnownScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_BSTR:
    case VT_ERROR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return true;
    default:
      return false;
  }
}

// The value a VT_BYREF variant points at, as a variant that owns nothing.
HRESULT dereferenced(const VARIANT& in, VARIANT& out) {
  VariantInit(&out);
  if (!(in.vt & VT_BYREF)) {
    // A shallow copy: strings and interfaces still belong to the source, so the result must never
    // be passed to VariantClear.
    out = in;
    return S_OK;
  }
  const VARTYPE vt = in.vt & ~VT_BYREF;
  if (!in.byref) return E_INVALIDARG;
  switch (vt) {
    case VT_I2:
      out.iVal = *in.piVal;
      break;
    case VT_I4:
      out.lVal = *in.plVal;
      break;
    case VT_R4:
      out.fltVal = *in.pfltVal;
      break;
    case VT_R8:
      out.dblVal = *in.pdblVal;
      break;
    case VT_BOOL:
      out.boolVal = *in.pboolVal;
      break;
    case VT_ERROR:
      out.scode = *in.pscode;
      break;
    case VT_BSTR:
      out.bstrVal = *in.pbstrVal;
      break;
    case VT_UNKNOWN:
      out.punkVal = *in.ppunkVal;
      break;
    case VT_DISPATCH:
      out.pdispVal = *in.ppdispVal;
      break;
    case VT_VARIANT:
      // The variant pointed at may itself be by reference; the recursion ends at one that holds a
      // value.
      return dereferenced(*in.pvarVal, out);
    default:
      return DISP_E_BADVARTYPE;
  }
  // Set last, so on an error out is still the VT_EMPTY made at the top.
  out.vt = vt;
  return S_OK;
}

// ---- numbers -----------------------------------------------------------------------

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads "&H1F" (hexadecimal) or "&O17" (octal) as Windows' conversions do.
bool parseRadixNumber(const std::string& t, double& value) {
  if (t.size() < 3 || t[0] != '&') return false;
  const int radix = (t[1] == 'H' || t[1] == 'h') ? 16 : (t[1] == 'O' || t[1] == 'o') ? 8 : 0;
  if (!radix) return false;
  char* end = nullptr;
  // strtoull sets errno when the number does not fit in 64 bits but does not reset it on success,
  // so an old value would look like an overflow.
  errno = 0;
  unsigned long long v = std::strtoull(t.c_str() + 2, &end, radix);
  // strtoull itself would skip spaces and take a sign after the prefix, hence the look at t[2].
  // "&H1F" gives 31 and "&O17" gives 15, while "&HG" stops at the G and is refused.
  if (*end || errno || t[2] == '-' || t[2] == '+' || isSpace(t[2])) return false;
  value = static_cast<double>(v);
  return true;
}

// A decimal number: sign, digits (with "," between groups), ".", digits,
// an exponent; spaces around it. False when the text is no number.
bool parseNumber(const std::string& text, double& value) {
  size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  std::string t;
  for (size_t i = begin; i < end; ++i) {
    // A comma is dropped only between two digits: "1,234.5" becomes "1234.5". The size of the
    // groups is not checked, so "1,2" reads as 12; the commas of "1,,2" stay and the character
    // check below refuses them.
    const bool groupComma = text[i] == ',' && i > begin && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                            i + 1 < end && std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (!groupComma) t += text[i];
  }
  if (t.empty()) return false;
  if (parseRadixNumber(t, value)) return true;
  // Only the characters of a decimal number: strtod would also take
  // "inf", "nan" and hexadecimal forms.
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr("+-.eE", c)) return false;
  }
  char* stop = nullptr;
  value = std::strtod(t.c_str(), &stop);
  // The whole text must be used up: "1.2.3" stops at the second point and is refused. A text such
  // as "+-", where strtod reads nothing, is refused as well.
  return stop && *stop == '\0' && stop != t.c_str();
}

// Units of 0x80 and above are compared as they are, so they can never match the ASCII words asked
// for.
bool equalsIgnoringCase(const std::u16string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i] < 0x80 ? static_cast<char16_t>(std::tolower(static_cast<int>(a[i]))) : a[i];
    if (c != static_cast<char16_t>(std::tolower(static_cast<unsigned char>(b[i])))) return false;
  }
  return true;
}

// The number a scalar variant holds; DISP_E_TYPEMISMATCH for other kinds.
HRESULT numberOf(const VARIANT& v, double& value, bool toBool) {
  switch (v.vt) {
    case VT_EMPTY:
      value = 0;
      return S_OK;
    case VT_I2:
      value = v.iVal;
      return S_OK;
    case VT_I4:
      value = v.lVal;
      return S_OK;
    case VT_R4:
      value = v.fltVal;
      return S_OK;
    case VT_R8:
      value = v.dblVal;
      return S_OK;
    case VT_BOOL:
      // True counts as -1, the value of VARIANT_TRUE, so a true boolean converted to VT_I4 gives
      // -1 and not 1.
      value = v.boolVal ? -1 : 0;
      return S_OK;
    case VT_BSTR: {
      std::u16string text(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
      // The words are accepted only when the target is VT_BOOL; "true" converted to VT_I4 falls
      // through to parseNumber and is a type mismatch.
      if (toBool) {
        std::u16string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == u' ') trimmed.pop_back();
        while (!trimmed.empty() && trimmed.front() == u' ') trimmed.erase(trimmed.begin());
        if (equalsIgnoringCase(trimmed, "true") || equalsIgnoringCase(trimmed, "#true#")) {
          value = -1;
          return S_OK;
        }
        if (equalsIgnoringCase(trimmed, "false") || equalsIgnoringCase(trimmed, "#false#")) {
          value = 0;
          return S_OK;
        }
      }
      for (char16_t c : text) {
        // Must come before the narrowing below, which keeps only the low byte: U+0131 would turn
        // into 0x31 and be read as the digit 1.
        if (c >= 0x80) return DISP_E_TYPEMISMATCH;
      }
      return parseNumber(std::string(text.begin(), text.end()), value) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Rounds half to even, as Windows' conversions to integers do.
HRESULT integerOf(double value, double low, double high, double& rounded) {
  // Needs a test of its own, because a NaN compares false with both bounds and would pass the
  // range check.
  if (std::isnan(value)) return DISP_E_OVERFLOW;
  // Rounding comes before the range check, so for VT_I2 32767.4 fits as 32767, while 32767.5
  // becomes 32768 and overflows. Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  rounded = std::nearbyint(value);
  return rounded < low || rounded > high ? DISP_E_OVERFLOW : S_OK;
}

std::u16string textOfNumber(const VARIANT& v, USHORT flags) {
  char text[64];
  switch (v.vt) {
    case VT_I2:
      std::snprintf(text, sizeof text, "%d", v.iVal);
      break;
    case VT_I4:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(v.lVal));
      break;
    case VT_R4:
      // Seven significant digits for a float and fifteen for a double hide the noise of binary
      // fractions: a float 0.1 gives "0.1", not "0.1000000015". Large values take an exponent, so
      // a double 1e20 gives "1E+20".
      std::snprintf(text, sizeof text, "%.7G", static_cast<double>(v.fltVal));
      break;
    case VT_R8:
      std::snprintf(text, sizeof text, "%.15G", v.dblVal);
      break;
    case VT_BOOL:
      std::snprintf(text, sizeof text, "%s",
                    (flags & VARIANT_ALPHABOOL) ? (v.boolVal ? "True" : "False") : (v.boolVal ? "-1" : "0"));
      break;
    default:
      text[0] = '\0';
      break;
  }
  std::string t = text;
  return std::u16string(t.begin(), t.end());
}

// The value of an object through its default member (DISPID_VALUE).
HRESULT defaultValueOf(const VARIANT& v, VARIANT& value) {
  VariantInit(&value);
  IDispatch* dispatch = nullptr;
  if (v.vt == VT_DISPATCH) {
    dispatch = v.pdispVal;
    // Balances the Release below, as the other branch gets a reference from QueryInterface.
    if (dispatch) dispatch->AddRef();
  } else if (v.punkVal) {
    v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  }
  if (!dispatch) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                nullptr, nullptr);
  dispatch->Release();
  // A default value that is again an object is not followed further; it is released here because
  // the caller receives an error and no value.
  if (SUCCEEDED(hr) && isInterface(value.vt)) {
    VariantClear(&value);
    return DISP_E_TYPEMISMATCH;
  }
  // Whatever error the object reports, the caller sees a type mismatch.
  return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

HRESULT convertInterface(const VARIANT& src, VARIANT& out, VARTYPE vt) {
  // Valid for VT_DISPATCH too: punkVal and pdispVal share their storage, and IDispatch derives
  // from IUnknown.
  IUnknown* object = src.punkVal;
  if (!object) {  // a null interface converts to a null interface of the other kind
    out.vt = vt;
    out.punkVal = nullptr;
    return S_OK;
  }
  void* asked = nullptr;
  HRESULT hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &asked);
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  out.vt = vt;
  // The reference that QueryInterface added passes to out, so there is no AddRef here.
  out.punkVal = static_cast<IUnknown*>(asked);
  return S_OK;
}

// src (not by reference, not an interface unless vt is one) to vt into out,
// which owns nothing yet.
HRESULT convertScalar(const VARIANT& src, VARIANT& out, USHORT flags, VARTYPE vt) {
  // VariantCopy duplicates a string and adds a reference to an interface, so out owns its value
  // although src only borrows it.
  if (src.vt == vt) return VariantCopy(&out, &src);
  if (isInterface(vt)) return isInterface(src.vt) ? convertInterface(src, out, vt) : DISP_E_TYPEMISMATCH;
  // These have no value to convert. Equal types have already left above, so VT_ERROR to VT_ERROR
  // still works.
  if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) {
    if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out.vt = VT_NULL;
    return S_OK;
  }
  if (vt == VT_EMPTY) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) {
    // An empty variant becomes an empty string, not "0", though the same variant gives 0 for a
    // numeric target.
    const std::u16string text = src.vt == VT_EMPTY ? std::u16string() : textOfNumber(src, flags);
    out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!out.bstrVal) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
  }
  double value = 0;
  if (HRESULT hr = numberOf(src, value, vt == VT_BOOL); FAILED(hr)) return hr;
  double rounded = 0;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I2:
      hr = integerOf(value, -32768.0, 32767.0, rounded);
      out.iVal = static_cast<SHORT>(rounded);
      break;
    case VT_I4:
      hr = integerOf(value, -2147483648.0, 2147483647.0, rounded);
      out.lVal = static_cast<LONG>(rounded);
      break;
    case VT_R4:
      if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<FLOAT>(value);
      break;
    case VT_R8:
      // Text such as "1e999" comes back from strtod as infinity; here that becomes an overflow.
      if (std::isinf(value)) return DISP_E_OVERFLOW;
      out.dblVal = value;
      break;
    case VT_BOOL:
      out.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) return hr;
  // Set only after success. Until then out is VT_EMPTY, so a failed conversion leaves nothing to
  // free.
  out.vt = vt;
  return S_OK;
}

}  // namespace

// Overwrites without releasing anything. It is for fresh storage; a variant that already holds a
// value needs VariantClear, or its string or reference leaks.
W32API void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

W32API HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // A variant by reference does not own what it points at, so only the pointer is forgotten.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt == VT_BSTR) SysFreeString(pvarg->bstrVal);
    if (isInterface(pvarg->vt) && pvarg->punkVal) pvarg->punkVal->Release();
  }
  VariantInit(pvarg);
  return S_OK;
}

W32API HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  const VARTYPE base = pvargSrc->vt & ~VT_BYREF;
  if (!isKnownScalar(base) && base != VT_VARIANT) return DISP_E_BADVARTYPE;
  VARIANT copy = *pvargSrc;
  // With VT_BYREF set the pointer alone is copied, and source and copy then refer to the same
  // storage.
  if (!(copy.vt & VT_BYREF)) {
    if (copy.vt == VT_BSTR && copy.bstrVal) {
      // Copied by byte length, so embedded zeros and an odd number of bytes survive.
      copy.bstrVal =
          SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    }
    if (isInterface(copy.vt) && copy.punkVal) copy.punkVal->AddRef();
  }
  // The target is cleared only once the copy is complete, so a failed allocation leaves it
  // unchanged. If both hold the same object, the AddRef above also keeps it alive through this
  // Release.
  VariantClear(pvargDest);
  *pvargDest = copy;
  return S_OK;
}

W32API HRESULT WINAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  VARIANT value;
  if (HRESULT hr = dereferenced(*pvargSrc, value); FAILED(hr)) return hr;
  VARIANT copy;
  VariantInit(&copy);
  // value only borrows what the source points at; this step makes a copy that the target can own.
  if (HRESULT hr = VariantCopy(&copy, &value); FAILED(hr)) return hr;
  // Comes after the copying because the source may be the target itself or point into it; clearing
  // first would destroy the value to be copied.
  VariantClear(pvarDest);
  *pvarDest = copy;
  return S_OK;
}

// Works in steps that leave the target alone until the end: follow a reference, replace an object
// by its default value when a plain type is wanted, convert into out, then swap out into the
// target. On any error the target keeps its old value.
W32API HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                                          VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!isKnownScalar(vt)) return DISP_E_BADVARTYPE;
  VARIANT src;
  if (HRESULT hr = dereferenced(*pvarSrc, src); FAILED(hr)) return hr;
  if (!isKnownScalar(src.vt)) return DISP_E_BADVARTYPE;
  VARIANT value;  // an object's default value, owned here
  VariantInit(&value);
  if (isInterface(src.vt) && !isInterface(vt)) {
    if (wFlags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
    if (HRESULT hr = defaultValueOf(src, value); FAILED(hr)) return hr;
    // src now borrows from value, which must stay uncleared until the conversion is done.
    src = value;
  }
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = convertScalar(src, out, wFlags, vt);
  // Done before the result is checked, so the default value is released on failure too. out is not
  // affected, since convertScalar gives it copies of its own.
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  VariantClear(pvargDest);  // after the conversion: the source may be the target
  *pvargDest = out;
  return S_OK;
}

W32API HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

W32API HRESULT WINAPI DispGetParam(DISPPARAMS* pdispparams, UINT position, VARTYPE vtTarg, VARIANT* pvarResult,
                                   UINT* puArgErr) {
  if (!pdispparams || !pvarResult) return E_INVALIDARG;
  // Initialized, not cleared: a value the caller left in pvarResult would not be released.
  VariantInit(pvarResult);
  // Positional arguments stand last first; a named argument answers for the
  // position its DISPID gives.
  UINT index = pdispparams->cArgs;
  const UINT positional = pdispparams->cArgs - pdispparams->cNamedArgs;
  if (position < positional) {
    // With three arguments, one of them named, positions 0 and 1 are found at indices 2 and 1.
    // Index 0 holds the named argument, as named ones stand first in rgvarg.
    index = pdispparams->cArgs - 1 - position;
  } else {
    for (UINT i = 0; i < pdispparams->cNamedArgs; ++i) {
      // rgdispidNamedArgs runs parallel to the start of rgvarg, so i is an index into both.
      if (pdispparams->rgdispidNamedArgs[i] == static_cast<DISPID>(position)) index = i;
    }
  }
  // index keeps its starting value cArgs when nothing matched, and that is how a missing argument
  // is recognized.
  if (index >= pdispparams->cArgs) return DISP_E_PARAMNOTFOUND;
  HRESULT hr = VariantChangeType(pvarResult, &pdispparams->rgvarg[index], 0, vtTarg);
  // The index reported is the place in rgvarg, not the position asked for: position 0 of three
  // positional arguments is reported as 2.
  if (FAILED(hr) && puArgErr) *puArgErr = index;
  return hr;
}
