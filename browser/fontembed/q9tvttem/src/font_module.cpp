// CFontModule (log module 106): the graphics library's font entries, bound
// by name at run time.
#include "reg_font_mng.h"
#include "reg_texts.h"
#include "w32gdi/fontsys.h"  // the constants only: the entries are bound at run time

namespace {

constexpr int kModule = TTEM_MODULE_GRAPHICS;
// PvLoadFontMod returns this when the library itself cannot be loaded, and kNotBound when one of
// its entries is missing.
constexpr int kNotLoaded = -5014;
constexpr int kNotBound = -5015;

// A failed version query counts as an older system.
int windows2000OrLater() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwMajorVersion >= 5 ? 1 : 0;
}

}  // namespace

// Nothing is loaded here; until PvLoadFontMod succeeds, the calls below return 0.
CFontModule::CFontModule(int useEx2000) : m_isWindows2000(windows2000OrLater()), m_useEx(useEx2000) {}

CFontModule::~CFontModule() { PvFreeFontMod(); }

// Looks up one entry and stores it in the given member, whose type supplies the signature;
// missingText selects the message logged on failure.
template <typename Proc>
bool CFontModule::bind(Proc& entry, LPCSTR name, int missingText) {
  entry = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  if (entry) return true;
  EmbLogErrLv1(kModule, __LINE__, static_cast<int>(GetLastError()), regText(static_cast<RegText>(missingText)));
  return false;
}

int CFontModule::PvLoadFontMod() {
  // Loads are not counted, so one PvFreeFontMod undoes any number of them.
  if (m_module) return 0;
  m_module = LoadLibraryA("gdi32.dll");
  if (!m_module) {
    EmbLogErrLv1(kModule, __LINE__, static_cast<int>(GetLastError()), regText(RegText::LibraryNotLoaded));
    return kNotLoaded;
  }
  bool bound;
  if (UsesPrivateCalls()) {
    EmbLogInfoLv3(kModule, __LINE__, regText(RegText::UsingPrivateCalls));
    // The chain stops at the first missing entry, so one failure is logged. The set bound here
    // also decides which calls PvAddFont and PvRemFont make.
    bound = bind(m_addFontResourceEx, "AddFontResourceExA", int(RegText::NoAddFontResourceEx)) &&
            bind(m_removeFontResourceEx, "RemoveFontResourceExA", int(RegText::NoRemoveFontResourceEx)) &&
            bind(m_enableEudc, "EnableEUDC", int(RegText::NoEnableEudc));
  } else {
    EmbLogInfoLv3(kModule, __LINE__, regText(RegText::UsingResourceFileCalls));
    bound =
        bind(m_addFontResource, "AddFontResourceA", int(RegText::NoAddFontResource)) &&
        bind(m_removeFontResource, "RemoveFontResourceA", int(RegText::NoRemoveFontResource)) &&
        bind(m_createScalableFontResource, "CreateScalableFontResourceA", int(RegText::NoCreateScalableFontResource)) &&
        bind(m_enableEudc, "EnableEUDC", int(RegText::NoEnableEudc));
  }
  if (bound) return 0;
  // Drops the entries bound before the missing one, so no half-filled set stays in use and a later
  // load starts from the beginning.
  PvFreeFontMod();
  return kNotBound;
}

// The pointers lead into the library and must be cleared with it. A repeated call finds a null
// module and does no harm.
void CFontModule::PvFreeFontMod() {
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  m_addFontResourceEx = nullptr;
  m_addFontResource = nullptr;
  m_removeFontResourceEx = nullptr;
  m_removeFontResource = nullptr;
  m_createScalableFontResource = nullptr;
  m_enableEudc = nullptr;
}

int CFontModule::PvAddFont(LPCSTR path) {
  // FR_PRIVATE keeps the font to this process; the other call adds it for the whole session.
  if (m_addFontResourceEx) return m_addFontResourceEx(path, FR_PRIVATE, nullptr);
  return m_addFontResource ? m_addFontResource(path) : 0;
}

int CFontModule::PvRemFont(LPCSTR path) {
  // The flags must match those of PvAddFont, or the system does not find the font to remove.
  if (m_removeFontResourceEx) return m_removeFontResourceEx(path, FR_PRIVATE, nullptr);
  return m_removeFontResource ? m_removeFontResource(path) : 0;
}

int CFontModule::PvCreateScalableFont(LPCSTR resourcePath, LPCSTR fontPath, int hidden) {
  // This entry is bound only with the resource file calls, so with the private calls the result is
  // 0.
  if (!m_createScalableFontResource) return 0;
  return m_createScalableFontResource(static_cast<DWORD>(hidden), resourcePath, fontPath, nullptr);
}

int CFontModule::PvEnableEUDC(BOOL enable) { return m_enableEudc ? m_enableEudc(enable) : 0; }
