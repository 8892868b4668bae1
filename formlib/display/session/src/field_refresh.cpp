// The least behaviour of the field refresh until its steps land: nothing
// is redrawn after an edit, the caret counts as visible, no button
// control changes state and no selection key ends the input.
#include "field_refresh.h"

LONG MdfRefreshField(PCT*) { return 0; }

int MdfCaretVisibility(PCT*, MdCellPoint origin, MdCellSize, MdCellPoint, MdCellPoint* newOrigin, int) {
  if (newOrigin) *newOrigin = origin;
  return 0;
}

WORD MdfScrollToCaret(PCT*, MdCellSize, MdCellPoint, MdCellSize, int, MdCellPoint*, int) { return 0; }

LONG MdfFitFieldToWindow(PCT*) { return 0; }

LONG MdfUpdateFieldButtons(PCT*, int) { return 0; }

int MdfSelectionKeyEnd(PCT*) { return 0; }

LONG MdfSetCaretShape(PCT*) { return 0; }

int MdfHasMinusSign(const MdDisplayCell*, WORD) { return 0; }
