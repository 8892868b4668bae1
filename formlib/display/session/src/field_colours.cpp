// The fields' own colours at the end of input and the error emphasis.
#include "field_colours.h"

#include "navigation.h"

LONG MdfShowErrorFields(PCT* io) {
  for (WORD k = 0; k < io->fieldStateCount && io->fieldStates; ++k) {
    if (!(io->fieldStates[k].state & MD_FS_ERROR)) continue;
    io->currentElement = static_cast<WORD>(k + 1);
    return 0;
  }
  return 0;
}
