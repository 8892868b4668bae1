// What the COM library's sources share.
#pragma once

#include <string>

#include "w32com/w32com.h"

namespace zun::com {

// {XXXXXXXX-XXXX-...} in upper case.
std::string guidText(REFGUID g);
// Exactly 38 characters in braces.
bool parseGuid(const std::u16string& text, GUID& g);
bool parseGuid(const std::string& text, GUID& g);

// Code page 932 <-> UTF-16 through the layer's conversions.
std::u16string wideOf(const std::string& ansi);
std::string ansiOf(LPCOLESTR wide);
std::string ansiOf(const WCHAR* wide, size_t length);
// A copy from the task allocator.
LPOLESTR taskCopy(const std::u16string& text);

// Whether the calling thread has initialised COM.
bool threadInitialised();

// The default value of HKEY_CLASSES_ROOT\<path>, or false.
bool readClassesValue(const std::string& path, std::string& value);
// Writes the default value (or the named one) of HKEY_CLASSES_ROOT\<path>.
bool writeClassesValue(const std::string& path, const char* name, const std::string& value);
// Removes HKEY_CLASSES_ROOT\<path> with everything under it; true when it is gone.
bool deleteClassesTree(const std::string& path);

// The layer's own class objects (the component-category manager): the
// object, or REGDB_E_CLASSNOTREG for a class the layer does not serve.
HRESULT layerClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

}  // namespace zun::com
