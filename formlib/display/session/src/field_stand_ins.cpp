// Calls of the field store whose code lands later, with the least
// behaviour until then: the field keeps the value as typed.
#include "field_checks.h"

int MdfShowEditedValue(PCT*, const MdItemDefinition*) { return 0; }
