// The front end's built-in tables, made at build time by joq_table_gen. The
// data is writable so that an installation's complete tables can replace a
// built-in one when the front end starts (table_override.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace joqtables {

struct BuiltinTable {
  const char* name;
  std::uint8_t* data;
  std::size_t size;
};

inline constexpr std::size_t kBuiltinTableCount = 68;
extern const BuiltinTable kBuiltinTables[kBuiltinTableCount];

}  // namespace joqtables
