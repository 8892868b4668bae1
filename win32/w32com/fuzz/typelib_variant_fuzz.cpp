// Fuzz target: type library bytes through the format's reader, and the same
// bytes as text converted by VariantChangeType to every scalar type; an
// integer or boolean read from text survives the way to text and back.
#include <cstdint>
#include <string>

#include "typelib_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zun::com::TypeLibContent content;
  zun::com::decodeTypeLibrary(data, size, content);

  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  std::u16string ascii(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  for (const std::u16string* t : {&text, &ascii}) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(t->data(), static_cast<UINT>(t->size()));
    for (VARTYPE vt : {VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_BSTR}) {
      VARIANT out, text, back;
      VariantInit(&out);
      VariantInit(&text);
      VariantInit(&back);
      // An integer or boolean that text gave goes to text and back unchanged.
      if (SUCCEEDED(VariantChangeType(&out, &source, 0, vt)) && (vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL)) {
        if (FAILED(VariantChangeType(&text, &out, VARIANT_ALPHABOOL, VT_BSTR)) ||
            FAILED(VariantChangeType(&back, &text, 0, vt)) || back.lVal != out.lVal) {
          __builtin_trap();
        }
      }
      for (VARIANT* v : {&out, &text, &back}) VariantClear(v);
    }
    VariantClear(&source);
  }
  return 0;
}
