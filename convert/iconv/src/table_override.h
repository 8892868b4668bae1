// Complete tables that an installation supplies replace the built-in ones:
// one file per table, named after it, in $ZUN_HOME/convert/tables/ (see
// docs/code-conversion-tables.md). A file that does not fit its layout is
// refused and the built-in table stays.
#pragma once

#include <string>
#include <vector>

namespace joqtables {

struct OverrideResult {
  std::vector<std::string> replaced;  // names of the tables replaced
  std::vector<std::string> refused;   // "NAME: why" for every refused file
};

// Replaces built-in tables by the valid files of folder.
OverrideResult applyOverrides(const std::string& folder);

}  // namespace joqtables
