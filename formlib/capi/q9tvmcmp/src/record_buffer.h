// The previous-record buffer of a control block: a movable memory block that
// the library keeps locked while the block holds it.
#pragma once

#include "q9tvmcmp/q9tvmcmp.h"

namespace q9tvmcmp {

// Gives a block whose library fields are not yet set a zero-filled buffer
// of its record length (none for a length of 0). False when it cannot be had.
bool startBuffer(CompressControl& control);

// Makes the buffer hold a record of the block's record length: a length
// beyond the buffer replaces it with a zero-filled one (the previous record
// is lost), any other length only becomes the held length. False when the
// buffer cannot be had.
bool prepareBuffer(CompressControl& control);

// Gives the buffer back and clears the block's library fields, unless there
// is no buffer or it is locked elsewhere.
void releaseBuffer(CompressControl& control);

}  // namespace q9tvmcmp
