// The names a description may use without defining them: the window, dialog
// and control styles, the dialog command ids, font weights and character
// sets, as the layer's headers define them (the build lists their names).
#include "names.h"

#include "w32gdi/w32gdi.h"
#include "w32user/commctrl.h"
#include "w32user/w32user.h"

namespace rcgen {

const std::map<std::string, long long>& builtInNames() {
#define ZUN_NAME(name) {#name, static_cast<long long>(name)},
  static const std::map<std::string, long long> names = {
#include "rc_names.inc"
      {"IDC_STATIC", -1},  // the id of controls that nobody addresses
  };
#undef ZUN_NAME
  return names;
}

}  // namespace rcgen
