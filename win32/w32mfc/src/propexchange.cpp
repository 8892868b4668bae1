// Property exchange: the calls of a control's DoPropExchange, and the two
// forms of its state, the binary stream and the property bag.
#include <cstring>

#include "propexchange_internal.h"

// Carries a control's properties one by one between its members and a stream or bag. Each PX_
// function ends in Exchange, whose mode picks the direction: Saving hands the member's value to
// Transfer, Reading queues what Transfer delivers in m_values, Applying deals that queue out by
// position, and Resetting assigns the defaults. Because reading and applying are separate passes,
// a read that fails midway has put no read value into a member. Applying checks neither name nor
// type, so its pass must make the same calls in the same order as the reading pass. The first
// failure sets m_failed, and later calls return FALSE at once.
BOOL CPropExchange::Exchange(LPCSTR name, VARTYPE type, std::string* text, double* number,
                             const std::string& textDefault, double numberDefault) {
  if (m_failed) return FALSE;
  switch (m_mode) {
    case Mode::Saving: {
      ZunExchangedValue value{type, text ? *text : std::string(), number ? *number : 0};
      if (!Transfer(name, value)) m_failed = true;
      break;
    }
    case Mode::Reading: {
      // The value starts as the default, so a Transfer that succeeds without finding the property,
      // as the bag's does, queues the default.
      ZunExchangedValue value{type, textDefault, numberDefault};
      if (!Transfer(name, value)) {
        m_failed = true;
      } else {
        m_values.push_back(std::move(value));
      }
      break;
    }
    case Mode::Applying: {
      // More calls than queued values means the two passes differ; the run fails instead of
      // indexing past the end.
      if (m_next >= m_values.size()) {
        m_failed = true;
        break;
      }
      ZunExchangedValue& value = m_values[m_next++];
      // The text is moved out of the queue, so a queue can be applied only once.
      if (text) *text = std::move(value.text);
      if (number) *number = value.number;
      break;
    }
    case Mode::Resetting:
      if (text) *text = textDefault;
      if (number) *number = numberDefault;
      break;
  }
  return m_failed ? FALSE : TRUE;
}

BOOL PX_String(CPropExchange* px, LPCSTR name, std::string& value, const std::string& valueDefault) {
  return px->Exchange(name, VT_BSTR, &value, nullptr, valueDefault, 0);
}

// Numbers cross the exchange as a double, which holds each of these types
// exactly; a run that only reads gives the member its own value back.
template <class T>
BOOL exchangeNumber(CPropExchange* px, LPCSTR name, VARTYPE type, T& value, T valueDefault) {
  double number = static_cast<double>(value);
  BOOL ok = px->Exchange(name, type, nullptr, &number, {}, static_cast<double>(valueDefault));
  // After a failed exchange the member keeps the value it had.
  if (ok) value = static_cast<T>(number);
  return ok;
}

BOOL PX_Bool(CPropExchange* px, LPCSTR name, BOOL& value, BOOL valueDefault) {
  BOOL ok = exchangeNumber(px, name, VT_BOOL, value, valueDefault);
  // Any nonzero number becomes TRUE, in a saving run too: a member holding 5 is written and then
  // comes back as 1.
  if (ok) value = value ? TRUE : FALSE;
  return ok;
}
BOOL PX_Short(CPropExchange* px, LPCSTR name, SHORT& value, SHORT valueDefault) {
  return exchangeNumber(px, name, VT_I2, value, valueDefault);
}
BOOL PX_Long(CPropExchange* px, LPCSTR name, LONG& value, LONG valueDefault) {
  return exchangeNumber(px, name, VT_I4, value, valueDefault);
}
BOOL PX_Float(CPropExchange* px, LPCSTR name, FLOAT& value, FLOAT valueDefault) {
  return exchangeNumber(px, name, VT_R4, value, valueDefault);
}

namespace zun::mfc {

namespace {

// The longest text a stream may announce: a bigger count is a damaged state.
constexpr DWORD kMaxStreamText = 16u * 1024 * 1024;

bool readBytes(IStream* stream, void* data, ULONG size) {
  ULONG got = 0;
  // Read can succeed with fewer bytes than asked at the end of a stream, so the count must match
  // as well.
  return SUCCEEDED(stream->Read(data, size, &got)) && got == size;
}

bool writeBytes(IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  return SUCCEEDED(stream->Write(data, size, &written)) && written == size;
}

template <class T>
bool readLittle(IStream* stream, T& value) {
  unsigned char bytes[sizeof(T)];
  if (!readBytes(stream, bytes, sizeof bytes)) return false;
  std::make_unsigned_t<T> bits = 0;
  // The last byte is the highest: 34 12 gives 0x12 first, then 0x1234. Shifting in the unsigned
  // type keeps the sign bit out of the arithmetic.
  for (size_t i = sizeof(T); i-- > 0;) bits = static_cast<decltype(bits)>((bits << 8) | bytes[i]);
  value = static_cast<T>(bits);
  return true;
}

template <class T>
bool writeLittle(IStream* stream, T value) {
  unsigned char bytes[sizeof(T)];
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  // Shifting fixes the byte order whatever the host's is: the SHORT 0x1234 is written as 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  return writeBytes(stream, bytes, sizeof bytes);
}

std::u16string wideName(LPCSTR name) {
  BSTR wide = ZunBstrFromCp932(name, -1);
  // The copy lets the BSTR be freed here, so callers have nothing to release.
  std::u16string text(wide, SysStringLen(wide));
  SysFreeString(wide);
  return text;
}

}  // namespace

bool readStateVersion(IStream* stream, DWORD& version) { return readLittle(stream, version); }
bool writeStateVersion(IStream* stream, DWORD version) { return writeLittle(stream, version); }

BOOL StreamExchange::Transfer(LPCSTR, ZunExchangedValue& value) {
  const bool saving = !IsLoading();
  switch (value.type) {
    case VT_BSTR: {
      if (saving) {
        // A text is a four-byte count and then its bytes with no terminator: "ab" becomes 02 00 00
        // 00 61 62.
        return writeLittle(m_stream, static_cast<DWORD>(value.text.size())) &&
               writeBytes(m_stream, value.text.data(), static_cast<ULONG>(value.text.size()));
      }
      DWORD size = 0;
      // The limit is tested before the text is sized, so a damaged count cannot cause a huge
      // allocation.
      if (!readLittle(m_stream, size) || size > kMaxStreamText) return FALSE;
      value.text.assign(size, '\0');
      return readBytes(m_stream, value.text.data(), size);
    }
    case VT_BOOL: {
      unsigned char byte = value.number != 0 ? 1 : 0;
      if (saving) return writeBytes(m_stream, &byte, 1);
      if (!readBytes(m_stream, &byte, 1)) return FALSE;
      // Any nonzero byte reads as 1, although saving writes only 0 or 1.
      value.number = byte ? 1 : 0;
      return TRUE;
    }
    case VT_I2: {
      SHORT n = static_cast<SHORT>(value.number);
      if (saving) return writeLittle(m_stream, n);
      if (!readLittle(m_stream, n)) return FALSE;
      value.number = n;
      return TRUE;
    }
    case VT_I4: {
      LONG n = static_cast<LONG>(value.number);
      if (saving) return writeLittle(m_stream, n);
      if (!readLittle(m_stream, n)) return FALSE;
      value.number = n;
      return TRUE;
    }
    case VT_R4: {
      FLOAT f = static_cast<FLOAT>(value.number);
      uint32_t bits;
      // The float travels as its bit pattern, so no digits are lost: 1.0f is 0x3F800000, written
      // as 00 00 80 3F.
      std::memcpy(&bits, &f, sizeof bits);
      if (saving) return writeLittle(m_stream, bits);
      if (!readLittle(m_stream, bits)) return FALSE;
      std::memcpy(&f, &bits, sizeof f);
      value.number = f;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL BagExchange::Transfer(LPCSTR name, ZunExchangedValue& value) {
  const std::u16string wide = wideName(name);
  VARIANT v;
  VariantInit(&v);
  if (!IsLoading()) {
    HRESULT hr = value.type == VT_BSTR ? toVariant(value.text, VT_BSTR, v) : toVariant(value.number, value.type, v);
    if (SUCCEEDED(hr)) hr = m_bag->Write(wide.c_str(), &v);
    VariantClear(&v);
    return SUCCEEDED(hr);
  }
  // A name the bag lacks keeps the exchange's default; a value that does
  // not convert to the property's type fails the load.
  if (FAILED(m_bag->Read(wide.c_str(), &v, m_log))) return TRUE;
  // Converts in place, so a bag may hold another type: the text "12" serves a VT_I4 property,
  // while "abc" fails. If it fails, v still holds the old value, which VariantClear below
  // releases.
  HRESULT hr = VariantChangeType(&v, &v, 0, value.type);
  if (SUCCEEDED(hr)) {
    if (value.type == VT_BSTR) {
      value.text = fromVariant<std::string>(v);
    } else {
      value.number = fromVariant<double>(v);
    }
  }
  VariantClear(&v);
  return SUCCEEDED(hr);
}

HRESULT readBagVersion(IPropertyBag* bag, IErrorLog* log, DWORD& version) {
  const std::u16string wide = wideName(kZunStateVersionName);
  VARIANT v;
  VariantInit(&v);
  // S_FALSE passes SUCCEEDED, and version is left as the caller set it.
  if (FAILED(bag->Read(wide.c_str(), &v, log))) return S_FALSE;  // none: the control's own
  HRESULT hr = VariantChangeType(&v, &v, 0, VT_I4);
  if (SUCCEEDED(hr)) version = static_cast<DWORD>(v.lVal);
  VariantClear(&v);
  return hr;
}

HRESULT writeBagVersion(IPropertyBag* bag, DWORD version) {
  const std::u16string wide = wideName(kZunStateVersionName);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  // A version above 0x7FFFFFFF is stored as a negative LONG, and the cast in readBagVersion brings
  // it back: 0x80000000 goes out as -2147483648. A VT_I4 owns no memory, so v needs no clearing.
  v.lVal = static_cast<LONG>(version);
  return bag->Write(wide.c_str(), &v);
}

}  // namespace zun::mfc
