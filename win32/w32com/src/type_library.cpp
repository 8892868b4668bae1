// ITypeLib and ITypeInfo over a decoded type library, as hosts ask them:
// the library's and the interfaces' attributes, names to DISPIDs and back.
// A type info holds a reference to its library.
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "com_internal.h"
#include "typelib_format.h"

namespace {

using namespace zun::com;

constexpr MEMBERID kMemberNil = -1;  // MEMBERID_NIL: the type itself

// Both strings are walked together, so b is read at most up to its terminator: "Ab" against "abc"
// matches two characters, then finds b[2] = 'c' where a has ended and answers false. A character
// of 0x80 or above in b fails at once, before it reaches tolower.
bool sameNameIgnoringCase(const std::string& a, LPCOLESTR b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    char16_t c = b[i];
    if (c == 0 || c >= 0x80) return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<int>(c))) return false;
  }
  return b[i] == 0;
}

// Widens each byte to one UTF-16 unit, which is right for ASCII alone. The result is a fresh BSTR
// that the receiver frees with SysFreeString.
BSTR bstrOf(const std::string& ascii) {
  std::u16string wide(ascii.begin(), ascii.end());
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Declared ahead because the two classes refer to each other: TypeInfo keeps a pointer to its
// library, and the library creates TypeInfo objects. The TypeInfo methods that look into the
// library therefore stand after the definition of TypeLibrary.
class TypeLibrary;

// One interface of the library, seen as a type. It copies nothing: every answer is read from the
// library's content at index_, so the counted reference to the library must last as long as this
// object does.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(TypeLibrary* library, UINT index);
  ~TypeInfo();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeInfo);
    *ppv = known ? static_cast<ITypeInfo*>(this) : nullptr;
    // A refused interface has already set *ppv to null, and the count is raised only when a
    // pointer is really handed out.
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because the object, and refs_ with it, is gone after the
    // delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  // The counterpart of GetTypeAttr, which takes the block from the task allocator; the two must
  // keep using the same allocator.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { CoTaskMemFree(pTypeAttr); }
  // GetFuncDesc and GetVarDesc never hand out a descriptor, so there is nothing to free here.
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

 private:
  const TypeLibInterface& info() const;
  const TypeLibMember* member(MEMBERID memid) const;

  // Starts at 1: that reference belongs to whoever asked for the object, so GetTypeInfo needs no
  // AddRef of its own.
  std::atomic<ULONG> refs_{1};
  TypeLibrary* library_;
  // Checked against the interface count by GetTypeInfo before construction. It stays valid because
  // the library's content does not change afterwards.
  UINT index_;
};

// Owns the decoded content for its whole life. Each TypeInfo holds a reference to it, so a caller
// may release the library first and go on using the type infos; the content goes with the last of
// them.
class TypeLibrary final : public ITypeLib {
 public:
  explicit TypeLibrary(TypeLibContent content) : content_(std::move(content)) {}

  const TypeLibContent& content() const { return content_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeLib);
    *ppv = known ? static_cast<ITypeLib*>(this) : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(content_.interfaces.size()); }
  // Makes a new object on each call, so two calls with the same index give two separate type
  // infos, each to be released by its caller.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= content_.interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ppTInfo = new TypeInfo(this, index);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (!pTKind) return E_INVALIDARG;
    if (index >= content_.interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = TKIND_DISPATCH;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (!ppTinfo) return E_INVALIDARG;
    *ppTinfo = nullptr;
    // The first interface with this IID wins. Going through GetTypeInfo gives the caller its own
    // reference, as a lookup by index does.
    for (UINT i = 0; i < content_.interfaces.size(); ++i) {
      if (IsEqualGUID(content_.interfaces[i].iid, guid)) return GetTypeInfo(i, ppTinfo);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The attributes are a copy in task memory, independent of the library's life, and go back
  // through ReleaseTLibAttr.
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (!ppTLibAttr) return E_INVALIDARG;
    auto* attr = static_cast<TLIBATTR*>(CoTaskMemAlloc(sizeof(TLIBATTR)));
    if (!attr) return E_OUTOFMEMORY;
    *attr = TLIBATTR{content_.libid, content_.locale, SYS_WIN32, content_.major, content_.minor, 0};
    *ppTLibAttr = attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  // Index -1: the library itself.
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                             BSTR* pBstrHelpFile) override {
    // The size is cast to INT so that -1 compares as a signed value; against an unsigned size it
    // would become huge and be refused. With three interfaces the accepted indices are -1 to 2.
    if (index < -1 || index >= static_cast<INT>(content_.interfaces.size())) return TYPE_E_ELEMENTNOTFOUND;
    const bool self = index == -1;
    if (pBstrName) *pBstrName = bstrOf(self ? content_.name : content_.interfaces[index].name);
    // The format keeps a help text for the library alone, so interfaces answer with a null string.
    if (pBstrDocString) *pBstrDocString = self ? bstrOf(content_.help) : nullptr;
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
    if (!szNameBuf || !pfName) return E_INVALIDARG;
    *pfName = FALSE;
    // Looks at interface names and member names; neither the library's own name nor argument names
    // count.
    for (const TypeLibInterface& itf : content_.interfaces) {
      if (sameNameIgnoringCase(itf.name, szNameBuf)) *pfName = TRUE;
      for (const TypeLibMember& m : itf.members) {
        if (sameNameIgnoringCase(m.name, szNameBuf)) *pfName = TRUE;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { CoTaskMemFree(pTLibAttr); }

 private:
  std::atomic<ULONG> refs_{1};
  TypeLibContent content_;
};

// The reference taken here is given back in the destructor, which may thereby delete the library.
TypeInfo::TypeInfo(TypeLibrary* library, UINT index) : library_(library), index_(index) { library_->AddRef(); }
TypeInfo::~TypeInfo() { library_->Release(); }

// The reference points into the library's content and is valid as long as this type info lives.
const TypeLibInterface& TypeInfo::info() const { return library_->content().interfaces[index_]; }

// Several members may share a DISPID, such as the get and put entries of one property; the first
// in library order is returned. Null means that no member has this DISPID.
const TypeLibMember* TypeInfo::member(MEMBERID memid) const {
  for (const TypeLibMember& m : info().members) {
    if (m.dispid == memid) return &m;
  }
  return nullptr;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (!ppTypeAttr) return E_INVALIDARG;
  auto* attr = static_cast<TYPEATTR*>(CoTaskMemAlloc(sizeof(TYPEATTR)));
  if (!attr) return E_OUTOFMEMORY;
  // The allocator does not promise cleared memory, so the fields not set below would otherwise
  // hold leftovers.
  std::memset(attr, 0, sizeof *attr);
  const TypeLibContent& lib = library_->content();
  attr->guid = info().iid;
  attr->lcid = lib.locale;
  attr->memidConstructor = kMemberNil;
  attr->memidDestructor = kMemberNil;
  attr->typekind = TKIND_DISPATCH;
  // Members count by entry: methods as functions, property entries of whatever kind as variables.
  // Two methods and one property with separate get and put entries give cFuncs 2 and cVars 2.
  for (const TypeLibMember& m : info().members) {
    if (m.kind == INVOKE_FUNC) {
      ++attr->cFuncs;
    } else {
      ++attr->cVars;
    }
  }
  attr->cImplTypes = 1;  // IDispatch
  // The table of IDispatch: three slots of IUnknown and four of its own, which makes 56 bytes with
  // 8-byte pointers.
  attr->cbSizeVft = 7 * sizeof(void*);
  attr->cbAlignment = alignof(void*);
  attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
  attr->wMajorVerNum = lib.major;
  attr->wMinorVerNum = lib.minor;
  attr->tdescAlias.vt = VT_EMPTY;
  *ppTypeAttr = attr;
  return S_OK;
}

// Gives the member's name first, then its arguments' names in stored order, until the array is
// full. A member with three arguments and cMaxNames 2 yields its own name and the first
// argument's, with *pcNames 2. The caller frees each string.
HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (!rgBstrNames || !pcNames) return E_INVALIDARG;
  *pcNames = 0;
  const TypeLibMember* m = member(memid);
  if (!m) return TYPE_E_ELEMENTNOTFOUND;
  // Must stand before the member's name is stored, since that store does not look at the limit
  // itself.
  if (cMaxNames == 0) return S_OK;
  rgBstrNames[(*pcNames)++] = bstrOf(m->name);
  for (const TypeLibArgument& a : m->arguments) {
    if (*pcNames == cMaxNames) break;
    rgBstrNames[(*pcNames)++] = bstrOf(a.name);
  }
  return S_OK;
}

// The first name is a member's, the others its arguments'; names are
// matched without regard to case.
HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (!rgszNames || !pMemId || cNames == 0) return E_INVALIDARG;
  // Every slot is marked unknown first, so the slots of unmatched names are defined on failure.
  // The check after the argument search relies on this mark too.
  for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
  const TypeLibMember* found = nullptr;
  for (const TypeLibMember& m : info().members) {
    // The search does not stop at a match, so among members of equal name the last one decides the
    // DISPID and the arguments.
    if (rgszNames[0] && sameNameIgnoringCase(m.name, rgszNames[0])) found = &m;
  }
  if (!found) return DISP_E_UNKNOWNNAME;
  pMemId[0] = found->dispid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < cNames; ++i) {
    for (size_t k = 0; k < found->arguments.size(); ++k) {
      if (rgszNames[i] && sameNameIgnoringCase(found->arguments[k].name, rgszNames[i])) {
        // An argument's id is its zero-based position: for a method with arguments (left, top),
        // the name "top" gives 1.
        pMemId[i] = static_cast<MEMBERID>(k);
      }
    }
    // One unknown argument does not end the search: the remaining names are still resolved, and
    // the result reports that at least one failed.
    if (pMemId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) {
  // From here on a null m means the type itself, because an unknown DISPID returns on the next
  // line.
  const TypeLibMember* m = memid == kMemberNil ? nullptr : member(memid);
  if (memid != kMemberNil && !m) return TYPE_E_ELEMENTNOTFOUND;
  if (pBstrName) *pBstrName = bstrOf(m ? m->name : info().name);
  if (pBstrDocString) *pBstrDocString = nullptr;
  if (pdwHelpContext) *pdwHelpContext = 0;
  if (pBstrHelpFile) *pBstrHelpFile = nullptr;
  return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (!ppTLib) return E_INVALIDARG;
  // The caller gets a reference of its own, apart from the one this type info holds.
  library_->AddRef();
  *ppTLib = library_;
  if (pIndex) *pIndex = index_;
  return S_OK;
}

// The bytes of a file, or false.
bool readWholeFile(const std::string& path, std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bytes.resize(size == INVALID_FILE_SIZE ? 0 : size);
  DWORD read = 0;
  // An empty file skips ReadFile and succeeds, as read is still 0 and equals size. A read that
  // delivers fewer bytes than the file's size counts as a failure.
  const bool ok =
      size != INVALID_FILE_SIZE && (size == 0 || ReadFile(file, bytes.data(), size, &read, nullptr)) && read == size;
  CloseHandle(file);
  return ok;
}

// The resource TYPELIB 1 of a module loaded as data.
bool readModuleResource(const std::string& path, std::vector<BYTE>& bytes) {
  // Loading as data maps the module without running its entry point; only its resources are
  // wanted.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return false;
  bool found = false;
  if (HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), "TYPELIB")) {
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
    const DWORD size = SizeofResource(module, resource);
    if (data) {
      // The resource's bytes lie inside the mapped module, so they must be copied out before
      // FreeLibrary.
      bytes.assign(data, data + size);
      found = true;
    }
  }
  FreeLibrary(module);
  return found;
}

}  // namespace

// Accepts both a bare library file and a module that carries one as a resource. The path is first
// read as a file; if that fails or the bytes do not start with the "ZTLB" mark, it is opened as a
// module. Either way the bytes end in decodeTypeLibrary, and *pptlib stays null unless everything
// succeeds.
W32API HRESULT WINAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  if (!szFile || !pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  const std::string path = ansiOf(szFile);
  std::vector<BYTE> bytes;
  const bool isLibraryFile =
      readWholeFile(path, bytes) && bytes.size() >= 4 && std::memcmp(bytes.data(), "ZTLB", 4) == 0;
  // For a module, bytes may hold the whole file from the first attempt; readModuleResource
  // replaces it with the resource alone.
  if (!isLibraryFile && !readModuleResource(path, bytes)) return TYPE_E_CANTLOADLIBRARY;
  TypeLibContent content;
  if (HRESULT hr = decodeTypeLibrary(bytes.data(), bytes.size(), content); FAILED(hr)) return hr;
  *pptlib = new TypeLibrary(std::move(content));
  return S_OK;
}

W32API HRESULT WINAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}
