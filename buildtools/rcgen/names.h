#pragma once

#include <map>
#include <string>

namespace rcgen {

// Style and id names of the layer's headers, by name.
const std::map<std::string, long long>& builtInNames();

}  // namespace rcgen
