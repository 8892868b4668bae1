// BSTR, VARIANT copies and conversions, and code page 932 text through BSTR.
#include <fstream>

#include "com_support.h"

using namespace com_test;

namespace {

// Tests BSTR allocation, VARIANT conversion and copying, and code page 932 text carried through a
// BSTR. This helper reads the four-byte length stored just before a BSTR's text, so the tests can
// check the memory layout and not only what SysStringByteLen reports. The conversion tests build
// their inputs with of() and compare results through textOf(), which puts type and value into one
// string. The tests own the strings and references they make and clear them at the end.
DWORD prefixOf(BSTR b) {
  DWORD n;
  std::memcpy(&n, reinterpret_cast<const BYTE*>(b) - 4, 4);
  return n;
}

TEST(Bstr, CarriesItsByteLengthBeforeTheTextAndAnEndAfterIt) {
  BSTR plain = SysAllocString(u"abc");
  EXPECT_EQ(SysStringLen(plain), 3u);
  EXPECT_EQ(SysStringByteLen(plain), 6u);
  EXPECT_EQ(prefixOf(plain), 6u);
  EXPECT_EQ(plain[3], 0);

  BSTR inner = SysAllocStringLen(u"a\0b", 3);  // an inner zero is text
  EXPECT_EQ(SysStringLen(inner), 3u);
  EXPECT_EQ(std::u16string(inner, 3), std::u16string(u"a\0b", 3));

  // Three bytes are one whole UTF-16 unit and a half, so the length in units rounds down to 1.
  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  // Compares the three text bytes and a two-byte end zero, which must follow directly even after
  // an odd length.
  EXPECT_EQ(std::memcmp(odd, "xyz\0\0", 5), 0);

  // A null source with a length still allocates a string of four units.
  BSTR zeros = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  EXPECT_EQ(zeros[0], 0);

  // The source lies inside the string being replaced, so the new text must be copied before the
  // old block is freed. Two units remain, hence a prefix of 4 bytes.
  ASSERT_TRUE(SysReAllocString(&plain, plain + 1));  // from inside itself
  EXPECT_EQ(std::u16string(plain), u"bc");
  EXPECT_EQ(prefixOf(plain), 4u);

  // A null BSTR counts as an empty string: it has length 0, and freeing it does nothing.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  for (BSTR b : {plain, inner, odd, zeros}) SysFreeString(b);
}

// Bytes of code page 932 with a trail byte 0x5C, half-width kana and a
// user-area character, and ASCII around them.
const char kMixedCp932[] = "A\x95\x5C\xB1\xDD\xF0\x40\x81\x40Z";

TEST(Bstr, Cp932TextRoundTripsAndMatchesIconv) {
  // The length -1 takes the text up to its end zero.
  BSTR text = ZunBstrFromCp932(kMixedCp932, -1);
  ASSERT_NE(text, nullptr);
  const std::string input = testing::TempDir() + "/w32com_cp932.txt";
  std::ofstream(input, std::ios::binary) << kMixedCp932;
  // UTF-16LE, named with its byte order, makes iconv write no byte order mark, so its output can
  // be compared byte for byte with the BSTR's memory.
  const std::string utf16 = commandOutput("iconv -f CP932 -t UTF-16LE " + input);
  std::remove(input.c_str());
  ASSERT_FALSE(utf16.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text)), utf16);

  char back[64];
  // The result is the text length without the end zero: 1 + 2 + 1 + 1 + 2 + 2 + 1 = 10 bytes. A
  // null buffer of size 0 gives the same number, so a caller can measure first.
  EXPECT_EQ(ZunCp932FromBstr(text, back, sizeof back), int(sizeof kMixedCp932 - 1));
  EXPECT_STREQ(back, kMixedCp932);
  EXPECT_EQ(ZunCp932FromBstr(text, nullptr, 0), int(sizeof kMixedCp932 - 1));
  char shortBuffer[3];  // room for "A" and half a double-byte character
  // After "A" and the end zero only one byte is left, too few for the pair 95 5C. The character
  // must be dropped whole, not split.
  ZunCp932FromBstr(text, shortBuffer, sizeof shortBuffer);
  EXPECT_STREQ(shortBuffer, "A");
  SysFreeString(text);
}

// Builds a VARIANT of the given type, narrowing number to the field that type uses. Types without
// a case get only their tag, and the caller fills in any pointer. A VT_BSTR result owns a fresh
// string, so it must go to VariantClear.
VARIANT of(VARTYPE vt, double number = 0, const char16_t* text = nullptr) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_I2:
      v.iVal = SHORT(number);
      break;
    case VT_I4:
      v.lVal = LONG(number);
      break;
    case VT_R4:
      v.fltVal = FLOAT(number);
      break;
    case VT_R8:
      v.dblVal = number;
      break;
    case VT_BOOL:
      // VARIANT_TRUE is -1, which is why true appears as "BOOL -1" in the expected results.
      v.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_ERROR:
      v.scode = SCODE(number);
      break;
    case VT_BSTR:
      v.bstrVal = SysAllocString(text);
      break;
    default:
      break;
  }
  return v;
}

// Gives type and value as one string, so a single comparison catches a right value under a wrong
// type. BSTR text is narrowed unit by unit, which suits only ASCII.
std::string textOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2:
      return "I2 " + std::to_string(v.iVal);
    case VT_I4:
      return "I4 " + std::to_string(v.lVal);
    case VT_R4:
      // std::to_string prints six decimals, so 1.5 reads "R4 1.500000".
      return "R4 " + std::to_string(v.fltVal);
    case VT_R8:
      return "R8 " + std::to_string(v.dblVal);
    case VT_BOOL:
      return "BOOL " + std::to_string(v.boolVal);
    case VT_BSTR:
      return "BSTR " + std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal));
    case VT_EMPTY:
      return "EMPTY";
    case VT_NULL:
      return "NULL";
    default:
      return "vt " + std::to_string(v.vt);
  }
}

struct ChangeCase {
  // A function and not a VARIANT, so that the run creates its own source and the table owns no
  // strings.
  VARIANT (*source)();
  VARTYPE target;
  USHORT flags;
  HRESULT expected;
  const char* result;  // textOf the result when it succeeds
};

// A lambda without captures converts to the plain function pointer that ChangeCase holds.
#define SRC(expr) [] { return expr; }

TEST(VariantChangeType, FollowsWindowsRules) {
  // Range is checked after rounding to the nearest value, with ties going to the even one. 32767.5
  // rounds to 32768, which overflows a SHORT whose top is 32767, while -32768.4 rounds to -32768
  // and just fits. A float 0.1 must print as 0.1, without the extra digits it gains when widened
  // to double.
  const ChangeCase cases[] = {
      {SRC(of(VT_BSTR, 0, u"12")), VT_I2, 0, S_OK, "I2 12"},
      {SRC(of(VT_BSTR, 0, u" -12 ")), VT_I2, 0, S_OK, "I2 -12"},
      {SRC(of(VT_BSTR, 0, u"70000")), VT_I2, 0, DISP_E_OVERFLOW, nullptr},
      {SRC(of(VT_BSTR, 0, u"70000")), VT_I4, 0, S_OK, "I4 70000"},
      {SRC(of(VT_BSTR, 0, u"1,000")), VT_I4, 0, S_OK, "I4 1000"},
      {SRC(of(VT_BSTR, 0, u"&H1F")), VT_I4, 0, S_OK, "I4 31"},
      {SRC(of(VT_BSTR, 0, u"2.5")), VT_I4, 0, S_OK, "I4 2"},  // half to even
      {SRC(of(VT_BSTR, 0, u"3.5")), VT_I4, 0, S_OK, "I4 4"},
      {SRC(of(VT_BSTR, 0, u"abc")), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_BSTR, 0, u"")), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_BSTR, 0, u"inf")), VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_BSTR, 0, u"1e400")), VT_R8, 0, DISP_E_OVERFLOW, nullptr},
      {SRC(of(VT_BSTR, 0, u"1.5")), VT_R4, 0, S_OK, "R4 1.500000"},
      {SRC(of(VT_BSTR, 0, u"1e39")), VT_R4, 0, DISP_E_OVERFLOW, nullptr},
      {SRC(of(VT_BSTR, 0, u"1")), VT_BOOL, 0, S_OK, "BOOL -1"},
      {SRC(of(VT_BSTR, 0, u"0")), VT_BOOL, 0, S_OK, "BOOL 0"},
      {SRC(of(VT_BSTR, 0, u"-1")), VT_BOOL, 0, S_OK, "BOOL -1"},
      {SRC(of(VT_BSTR, 0, u"True")), VT_BOOL, 0, S_OK, "BOOL -1"},
      {SRC(of(VT_BSTR, 0, u"false")), VT_BOOL, 0, S_OK, "BOOL 0"},
      {SRC(of(VT_BSTR, 0, u"yes")), VT_BOOL, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_BOOL, 1)), VT_BSTR, 0, S_OK, "BSTR -1"},
      {SRC(of(VT_BOOL, 0)), VT_BSTR, 0, S_OK, "BSTR 0"},
      {SRC(of(VT_BOOL, 1)), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR True"},
      {SRC(of(VT_BOOL, 0)), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR False"},
      {SRC(of(VT_BOOL, 1)), VT_I4, 0, S_OK, "I4 -1"},
      {SRC(of(VT_I4, -70000)), VT_BSTR, 0, S_OK, "BSTR -70000"},
      {SRC(of(VT_R8, 1.5)), VT_BSTR, 0, S_OK, "BSTR 1.5"},
      {SRC(of(VT_R8, 0.1)), VT_BSTR, 0, S_OK, "BSTR 0.1"},
      {SRC(of(VT_R4, 0.1)), VT_BSTR, 0, S_OK, "BSTR 0.1"},
      {SRC(of(VT_R8, 32767.5)), VT_I2, 0, DISP_E_OVERFLOW, nullptr},
      {SRC(of(VT_R8, -32768.4)), VT_I2, 0, S_OK, "I2 -32768"},
      {SRC(of(VT_I4, 40000)), VT_I2, 0, DISP_E_OVERFLOW, nullptr},
      {SRC(of(VT_I2, 7)), VT_BOOL, 0, S_OK, "BOOL -1"},
      {SRC(of(VT_EMPTY)), VT_I4, 0, S_OK, "I4 0"},
      {SRC(of(VT_EMPTY)), VT_BSTR, 0, S_OK, "BSTR "},
      {SRC(of(VT_NULL)), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_NULL)), VT_BSTR, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_ERROR, 5)), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_I4, 5)), VT_UNKNOWN, 0, DISP_E_TYPEMISMATCH, nullptr},
      {SRC(of(VT_I4, 5)), VARTYPE(64), 0, DISP_E_BADVARTYPE, nullptr},
  };
  for (const ChangeCase& c : cases) {
    VARIANT src = c.source();
    SCOPED_TRACE(textOf(src) + " to vt " + std::to_string(c.target));
    VARIANT out;
    VariantInit(&out);
    // On failure the destination must still be the VT_EMPTY it started as.
    EXPECT_EQ(VariantChangeType(&out, &src, c.flags, c.target), c.expected);
    EXPECT_EQ(textOf(out), c.result ? c.result : "EMPTY");
    // In place, the source becomes the result or stays itself.
    const std::string before = textOf(src);
    // Source and destination are the same VARIANT here, so the old text may be freed only after it
    // has been converted. A failed "70000" to VT_I2 must still read "BSTR 70000".
    EXPECT_EQ(VariantChangeType(&src, &src, c.flags, c.target), c.expected);
    EXPECT_EQ(textOf(src), c.result ? c.result : before.c_str());
    VariantClear(&src);
    VariantClear(&out);
  }
}

TEST(VariantChangeType, ReadsThroughReferences) {
  SHORT number = 42;
  VARIANT ref;
  VariantInit(&ref);
  // The VARIANT holds only the address of number, so the conversion has to fetch the value through
  // piVal.
  ref.vt = VT_I2 | VT_BYREF;
  ref.piVal = &number;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(textOf(out), "BSTR 42");
  VariantClear(&out);
  BSTR text = SysAllocString(u"7");
  VARIANT inner = of(VT_EMPTY);
  inner.vt = VT_BSTR | VT_BYREF;
  inner.pbstrVal = &text;
  // Two steps of reference: outer points to inner, which points to the string. The conversion has
  // to follow both to reach "7".
  VARIANT outer = of(VT_EMPTY);
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &inner;
  ASSERT_EQ(VariantChangeType(&out, &outer, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 7);
  ASSERT_EQ(VariantCopyInd(&out, &inner), S_OK);
  EXPECT_EQ(textOf(out), "BSTR 7");
  EXPECT_NE(out.bstrVal, text);  // a copy of its own
  VariantClear(&out);
  VariantClear(&inner);  // owns nothing by reference
  SysFreeString(text);
}

// An object whose default member answers a number, counting references.
class ValueObject final : public IDispatch {
 public:
  // One pointer serves both interfaces, since IDispatch derives from IUnknown. An unknown id sets
  // the result to null and takes no reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch);
    *ppv = known ? static_cast<IDispatch*>(this) : nullptr;
    if (known) AddRef();
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Does not delete at zero: the test keeps the object on the stack and only watches the count.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // The flag is tested as a bit, because a caller may combine a property read with a method
    // call.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = 1234;
    return S_OK;
  }
  ULONG refs = 1;
};

TEST(Variant, CopiesAndClearsOwnTheirTextAndReferences) {
  ValueObject object;
  VARIANT v = of(VT_DISPATCH);
  v.pdispVal = &object;
  // v was filled by hand, so its reference is counted by hand: 1 for the object itself and 1 for
  // v.
  object.AddRef();
  VARIANT copy = of(VT_EMPTY);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_EQ(object.refs, 3u);
  VARIANT number = of(VT_EMPTY);
  ASSERT_EQ(VariantChangeType(&number, &v, 0, VT_BSTR), S_OK);  // through the default member
  EXPECT_EQ(textOf(number), "BSTR 1234");
  // VARIANT_NOVALUEPROP forbids asking the default member, so no number can be had from the
  // object.
  EXPECT_EQ(VariantChangeType(&number, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  VARIANT unknown = of(VT_EMPTY);
  ASSERT_EQ(VariantChangeType(&unknown, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(object.refs, 4u);
  // v, copy and unknown each give back one reference, taking 4 down to 1; number holds only text.
  for (VARIANT* each : {&v, &copy, &number, &unknown}) VariantClear(each);
  EXPECT_EQ(object.refs, 1u);

  VARIANT text = of(VT_BSTR, 0, u"copied");
  // Starts as a number, to show that the copy replaces a destination already in use.
  VARIANT textCopy = of(VT_I4, 3);
  ASSERT_EQ(VariantCopy(&textCopy, &text), S_OK);
  EXPECT_NE(textCopy.bstrVal, text.bstrVal);
  EXPECT_EQ(textOf(textCopy), "BSTR copied");
  VariantClear(&text);
  VariantClear(&textCopy);
}

}  // namespace
