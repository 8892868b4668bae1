/*
 * Walks the list of built-in tables rather than the folder, so a file with any other name is
 * passed over without a report. Each file found is read whole, checked against the layout of its
 * table, and only then copied over the built-in bytes in place. A file that fails leaves its table
 * untouched and adds a line to the refused list; a missing folder gives an empty result.
 */
#include "table_override.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builtin_tables.h"
#include "table_layout.h"

namespace joqtables {

namespace {

// The file's bytes, at most limit + 1 of them (enough to tell a long file).
std::vector<std::uint8_t> readFile(const std::filesystem::path& path, std::size_t limit, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::vector<std::uint8_t> data(limit + 1);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace

OverrideResult applyOverrides(const std::string& folder) {
  OverrideResult result;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return result;
  for (const BuiltinTable& table : kBuiltinTables) {
    const std::filesystem::path path = std::filesystem::path(folder) / (std::string(table.name) + ".tbl");
    if (!std::filesystem::exists(path, ec)) continue;
    bool ok = false;
    const std::vector<std::uint8_t> data = readFile(path, table.size, &ok);
    // An empty reason means the data fits. The check includes the exact size, so the copy below
    // can take table.size bytes.
    std::string why = ok ? checkTable(*findLayout(table.name), data) : "cannot be read";
    if (!why.empty()) {
      result.refused.push_back(std::string(table.name) + ": " + why);
      continue;
    }
    std::memcpy(table.data, data.data(), table.size);
    result.replaced.push_back(table.name);
  }
  return result;
}

}  // namespace joqtables
