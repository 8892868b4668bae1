// The three entries of the XML parser library, which yield no records.
#include "q9tvpxml/xml_parser.h"

#include "w32base/module.h"

namespace {

// The library wants no notice of threads starting and ending.
BOOL moduleEntry(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(module));
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

ZUN_EXPORT DWORD WINAPI PvXmlParserThread(LPVOID) { return 0; }

ZUN_EXPORT void* WINAPI PvXmlCreateXmlStruct(ULONG_PTR, ULONG_PTR, ULONG_PTR) { return nullptr; }

ZUN_EXPORT void WINAPI PvXmlFreeXmlStruct(void*) {}
