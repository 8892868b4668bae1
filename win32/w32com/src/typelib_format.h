// The layer's type library format, decoded (docs/com.md gives its bytes).
#pragma once

#include <string>
#include <vector>

#include "w32com/w32com.h"

namespace zun::com {

struct TypeLibArgument {
  VARTYPE type;
  std::string name;
};

struct TypeLibMember {
  DISPID dispid;
  WORD kind;  // INVOKEKIND bits
  VARTYPE result;
  std::string name;
  std::vector<TypeLibArgument> arguments;
};

struct TypeLibInterface {
  BYTE kind;  // kDispatchInterface or kEventInterface
  IID iid;
  std::string name;
  std::vector<TypeLibMember> members;
};

struct TypeLibContent {
  GUID libid;
  WORD major;
  WORD minor;
  LCID locale;
  std::string name;
  std::string help;
  std::vector<TypeLibInterface> interfaces;
};

constexpr BYTE kDispatchInterface = 1;
constexpr BYTE kEventInterface = 2;

// S_OK, TYPE_E_UNSUPFORMAT for bytes of another format or version, or
// TYPE_E_INVDATAREAD for a damaged library.
HRESULT decodeTypeLibrary(const BYTE* data, size_t size, TypeLibContent& out);

}  // namespace zun::com
