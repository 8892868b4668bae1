// Reads the layer's type library format: little-endian fields read one by
// one, every count and length checked against what is left.
#include "typelib_format.h"

#include <cstring>

namespace zun::com {

namespace {

constexpr WORD kFormatVersion = 1;

// A cursor over the bytes with a lasting failure flag. After the first failure no read advances
// any more and each gives zero or an empty string, so callers can read a run of fields and ask
// ok() once at the end.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == size_; }

  BYTE u8() {
    if (!take(1)) return 0;
    return data_[at_ - 1];
  }
  WORD u16() {
    if (!take(2)) return 0;
    // The low byte comes first: 0x34 0x12 reads as 0x1234. take has already moved at_ past the
    // bytes, hence the offsets backwards.
    return static_cast<WORD>(data_[at_ - 2] | data_[at_ - 1] << 8);
  }
  DWORD u32() {
    // The halves are read in separate statements because the operands of one expression have no
    // fixed order, and the low half must be read first.
    DWORD low = u16();
    return low | static_cast<DWORD>(u16()) << 16;
  }
  GUID guid() {
    GUID g;
    g.Data1 = u32();
    g.Data2 = u16();
    g.Data3 = u16();
    for (BYTE& b : g.Data4) b = u8();
    return g;
  }
  // A length-counted name of letters, digits and "_" (or, for help text,
  // any printable bytes).
  std::string text(bool nameOnly) {
    WORD n = u16();
    if (!take(n)) return {};
    std::string s(reinterpret_cast<const char*>(data_ + at_ - n), n);
    for (unsigned char c : s) {
      const bool nameChar = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      if (nameOnly ? !nameChar : c < 0x20) ok_ = false;
    }
    if (nameOnly && s.empty()) ok_ = false;
    return s;
  }
  void fail() { ok_ = false; }

 private:
  bool take(size_t n) {
    // Compared by subtraction because at_ never exceeds size_, whereas at_ + n could wrap around.
    if (!ok_ || size_ - at_ < n) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  const BYTE* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The types a member may use. VT_VOID passes only as a result, and readMember allows that only for
// methods: an argument or a property must have a value.
bool knownType(VARTYPE vt, bool result) {
  switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
      return true;
    case VT_VOID:
      return result;
    default:
      return false;
  }
}

TypeLibMember readMember(Reader& r) {
  TypeLibMember m;
  m.dispid = static_cast<DISPID>(r.u32());
  m.kind = r.u8();
  m.result = r.u16();
  m.name = r.text(true);
  const bool validKind = m.kind == INVOKE_FUNC || m.kind == INVOKE_PROPERTYGET || m.kind == INVOKE_PROPERTYPUT ||
                         m.kind == (INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT);
  if (!validKind || !knownType(m.result, m.kind == INVOKE_FUNC)) r.fail();
  const BYTE count = r.u8();
  if (count > ZUN_MAX_DISPATCH_ARGUMENTS) r.fail();
  // Stops at the first failure, so a bad count does not go on filling the list with empty
  // arguments.
  for (BYTE i = 0; i < count && r.ok(); ++i) {
    TypeLibArgument a;
    a.type = r.u16();
    a.name = r.text(true);
    if (!knownType(a.type, false)) r.fail();
    m.arguments.push_back(a);
  }
  return m;
}

}  // namespace

HRESULT decodeTypeLibrary(const BYTE* data, size_t size, TypeLibContent& out) {
  // Six bytes are the least that can be judged: the four of the mark and two of the version.
  if (size < 6 || std::memcmp(data, "ZTLB", 4) != 0) return TYPE_E_UNSUPFORMAT;
  Reader r(data + 4, size - 4);
  // Checked before out is touched, so bytes of another format or version leave it as it was.
  // Damage found later leaves out partly filled, and the caller must not use it.
  if (r.u16() != kFormatVersion) return TYPE_E_UNSUPFORMAT;
  out = TypeLibContent{};
  out.libid = r.guid();
  out.major = r.u16();
  out.minor = r.u16();
  out.locale = r.u32();
  out.name = r.text(true);
  out.help = r.text(false);
  const WORD interfaces = r.u16();
  for (WORD i = 0; i < interfaces && r.ok(); ++i) {
    TypeLibInterface itf;
    itf.kind = r.u8();
    if (itf.kind != kDispatchInterface && itf.kind != kEventInterface) r.fail();
    itf.iid = r.guid();
    itf.name = r.text(true);
    const WORD members = r.u16();
    for (WORD k = 0; k < members && r.ok(); ++k) itf.members.push_back(readMember(r));
    out.interfaces.push_back(std::move(itf));
  }
  // Bytes left over after the last interface count as damage too.
  return r.ok() && r.atEnd() ? S_OK : TYPE_E_INVDATAREAD;
}

}  // namespace zun::com
