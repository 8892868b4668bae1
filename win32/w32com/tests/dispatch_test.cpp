// Dispatch through the test server: names to DISPIDs through its type
// library, calls with VARIANT arguments converted by Windows' rules.
#include "ComTestLib.h"
#include "com_support.h"

using namespace com_test;
namespace W = ComTestLib::DWidget;

namespace {

// Calls one widget of the test server purely through IDispatch and checks name lookup, argument
// conversion and error reporting. SetUp registers the server and creates a new widget for each
// test, so property values don't carry over. Tests build arguments with the small VARIANT makers,
// and invoke puts them into DISPPARAMS order, makes the call and frees them. getText reads a
// property back as text, which lets one table cover properties of different types.
class Dispatch : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_EQ(registerServer(), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(wide(kWidgetProgId).c_str(), &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&widget_)), S_OK);
  }
  // The widget is released before the base class leaves the apartment. It is still null if SetUp
  // stopped before creating it.
  void TearDown() override {
    if (widget_) widget_->Release();
    ComTest::TearDown();
  }

  // Invokes with the arguments in call order (DISPPARAMS holds them last first).
  HRESULT invoke(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr, UINT* argError = nullptr,
                 bool namedPut = true) {
    // A shallow copy: both vectors hold the same BSTR pointers, so only args is cleared below.
    // Clearing both would free each string twice.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.data(), nullptr, UINT(reversed.size()), 0};
    // A property put must name its value argument DISPID_PROPERTYPUT. Passing namedPut as false
    // leaves the name out, to test the refusal.
    if ((flags & DISPATCH_PROPERTYPUT) && namedPut) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    HRESULT hr = widget_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, argError);
    // invoke takes over its arguments and frees them whether or not the call succeeded, so callers
    // must not reuse or clear them.
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
  }
  // Fetches the property in its own type, then converts it to a BSTR. A short of 12 gives "12" and
  // a true boolean gives "-1". Each UTF-16 unit is narrowed to one char, so this suits ASCII
  // values only.
  std::string getText(DISPID id) {
    VARIANT value, text;
    VariantInit(&value);
    VariantInit(&text);
    if (FAILED(invoke(id, DISPATCH_PROPERTYGET, {}, &value))) return "(failed)";
    VariantChangeType(&text, &value, 0, VT_BSTR);
    std::string out(text.bstrVal, text.bstrVal + SysStringLen(text.bstrVal));
    VariantClear(&value);
    VariantClear(&text);
    return out;
  }

  IDispatch* widget_ = nullptr;
};

// The VARIANT owns the new BSTR; passing it to invoke hands over that ownership.
VARIANT text(const char16_t* t) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(t);
  return v;
}
VARIANT number(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
VARIANT boolean(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, which is why true reads back as "-1" in the table of puts.
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// Every member in the type library's table is looked up in three spellings and four locales,
// twelve lookups each, and must give the same DISPID every time.
TEST_F(Dispatch, NamesMapToDispidsWithoutRegardToCaseInAnyLocale) {
  for (const ZunDispatchMember& m : W::kMembers) {
    std::u16string upper = wide(m.name), lower = wide(m.name);
    for (char16_t& c : upper) c = char16_t(std::toupper(int(c)));
    for (char16_t& c : lower) c = char16_t(std::tolower(int(c)));
    for (std::u16string spelled : {wide(m.name), upper, lower}) {
      for (LCID lcid : {LCID(0), LCID(0x409), LCID(0x411), LCID(2048)}) {
        SCOPED_TRACE(std::string(m.name) + " lcid " + std::to_string(lcid));
        // GetIDsOfNames takes non-const strings, so the loop works on its own copy of each
        // spelling.
        LPOLESTR names[] = {spelled.data()};
        DISPID id = 0;
        EXPECT_EQ(widget_->GetIDsOfNames(IID_NULL, names, 1, lcid, &id), S_OK);
        EXPECT_EQ(id, m.dispid);
      }
    }
  }
  std::u16string unknown = u"NoSuchMember", add = u"add", first = u"SECOND", bad = u"Third";
  LPOLESTR one[] = {unknown.data()};
  DISPID ids[3];
  EXPECT_EQ(widget_->GetIDsOfNames(IID_NULL, one, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  // The first name is the member and the rest are its parameters. One unknown parameter fails the
  // whole call, yet the names that were found still get their ids. Positions count from zero, so
  // the second parameter gives 1.
  LPOLESTR withArgs[] = {add.data(), first.data(), bad.data()};
  EXPECT_EQ(widget_->GetIDsOfNames(IID_NULL, withArgs, 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], W::DISPID_Add);
  EXPECT_EQ(ids[1], 1);  // the argument's position
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

struct PutCase {
  const char* what;
  DISPID property;
  // A function and not a stored VARIANT, because invoke frees what it is given; each call makes a
  // fresh value.
  VARIANT (*value)();
  HRESULT expected;
  const char* readBack;  // as text, when the put succeeds
};

TEST_F(Dispatch, PropertyPutsConvertAsATableOfCases) {
  const PutCase cases[] = {
      {"text 12 to a short", W::DISPID_Count, [] { return text(u"12"); }, S_OK, "12"},
      {"text 70000 to a short", W::DISPID_Count, [] { return text(u"70000"); }, DISP_E_OVERFLOW, nullptr},
      {"text abc to a long", W::DISPID_Total, [] { return text(u"abc"); }, DISP_E_TYPEMISMATCH, nullptr},
      {"text 1 to a boolean", W::DISPID_Enabled, [] { return text(u"1"); }, S_OK, "-1"},
      {"text 0 to a boolean", W::DISPID_Enabled, [] { return text(u"0"); }, S_OK, "0"},
      {"text -1 to a boolean", W::DISPID_Enabled, [] { return text(u"-1"); }, S_OK, "-1"},
      {"text 1.5 to a single real", W::DISPID_Ratio, [] { return text(u"1.5"); }, S_OK, "1.5"},
      {"a boolean to text", W::DISPID_Caption, [] { return boolean(true); }, S_OK, "-1"},
      {"a long to text", W::DISPID_Caption, [] { return number(-42); }, S_OK, "-42"},
      {"a read-only property", W::DISPID_Serial, [] { return number(1); }, DISP_E_MEMBERNOTFOUND, nullptr},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the put, so that a failed put can be shown to have left the property unchanged.
    const std::string before = getText(c.property);
    // 99 is no valid index here, so a 0 afterwards must have been written by Invoke.
    UINT argError = 99;
    EXPECT_EQ(invoke(c.property, DISPATCH_PROPERTYPUT, {c.value()}, nullptr, &argError), c.expected);
    EXPECT_EQ(getText(c.property), c.readBack ? c.readBack : before);
    // Only conversion errors point to an argument. The read-only row fails for lack of a put
    // member, so its index is not checked.
    if (c.expected == DISP_E_TYPEMISMATCH || c.expected == DISP_E_OVERFLOW) {
      EXPECT_EQ(argError, 0u);
    }
  }
}

TEST_F(Dispatch, MethodsTakeConvertedArgumentsAndCheckTheirCount) {
  VARIANT result;
  VariantInit(&result);
  // The text "40" is converted to a long before the addition, so the result is the number 42 and
  // not a joined string.
  ASSERT_EQ(invoke(W::DISPID_Add, DISPATCH_METHOD, {text(u"40"), number(2)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);
  ASSERT_EQ(invoke(W::DISPID_Join, DISPATCH_METHOD, {text(u"ab"), text(u"3")}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"ababab");
  // The result holds a BSTR that the test owns; it is freed before the next call writes over the
  // VARIANT.
  VariantClear(&result);
  ASSERT_EQ(invoke(W::DISPID_Ratio, DISPATCH_PROPERTYPUT, {text(u"2")}), S_OK);
  // Both texts must convert, "1.5" to a real and "True" to a boolean. The expected -3 is 1.5 times
  // the Ratio of 2 with its sign turned.
  ASSERT_EQ(invoke(W::DISPID_Scale, DISPATCH_METHOD, {text(u"1.5"), text(u"True")}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R4);
  EXPECT_FLOAT_EQ(result.fltVal, -3.0f);

  UINT argError = 99;
  EXPECT_EQ(invoke(W::DISPID_Add, DISPATCH_METHOD, {number(1), text(u"abc")}, &result, &argError), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u);  // rgvarg index: the last argument stands first
  // With "abc" as the first of two arguments, the reversal in invoke puts it at rgvarg[1], so the
  // reported index is 1.
  EXPECT_EQ(invoke(W::DISPID_Add, DISPATCH_METHOD, {text(u"abc"), number(1)}, &result, &argError), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 1u);
  // The count is checked in both directions: too few and too many for a method, an argument on a
  // plain get, and two values on a put.
  EXPECT_EQ(invoke(W::DISPID_Add, DISPATCH_METHOD, {number(1)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(W::DISPID_Add, DISPATCH_METHOD, {number(1), number(2), number(3)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(W::DISPID_Count, DISPATCH_PROPERTYGET, {number(1)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(W::DISPID_Count, DISPATCH_PROPERTYPUT, {number(1), number(2)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(W::DISPID_Count, DISPATCH_PROPERTYPUT, {number(5)}, nullptr, nullptr, false),
            DISP_E_PARAMNOTFOUND);  // a put without DISPID_PROPERTYPUT
  // None of the refused puts may have stored its value, so Count still has its starting 0.
  EXPECT_EQ(getText(W::DISPID_Count), "0");
  EXPECT_EQ(invoke(999, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  VariantClear(&result);
}

TEST_F(Dispatch, Cp932CaptionComesBackUnchanged) {
  const char cp932[] = "\x95\x5C\xB1\xF0\x40";
  // Builds the argument in place because text() takes UTF-16 and this caption starts as code page
  // bytes. invoke frees the BSTR after the put.
  ASSERT_EQ(invoke(W::DISPID_Caption, DISPATCH_PROPERTYPUT, {[&] {
                     VARIANT v;
                     VariantInit(&v);
                     v.vt = VT_BSTR;
                     v.bstrVal = ZunBstrFromCp932(cp932, -1);
                     return v;
                   }()}),
            S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(invoke(W::DISPID_Caption, DISPATCH_PROPERTYGET, {}, &value), S_OK);
  char back[16];
  ZunCp932FromBstr(value.bstrVal, back, sizeof back);
  // Compares bytes after the full trip: code page to BSTR, into the widget, out again and back to
  // the code page. A character lost or replaced at any stage would show up here.
  EXPECT_STREQ(back, cp932);
  VariantClear(&value);
}

}  // namespace
