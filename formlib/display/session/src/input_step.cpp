// The field step of the input: the current field tidied before the input
// moves to another field or ends.
#include "caret_place.h"
#include "field_checks.h"
#include "io_internal_requests.h"
#include "read_completion.h"

namespace {

// Request flag: the current field changed during the request.
constexpr DWORD kFieldChanged = 0x00000002;

}  // namespace

int MdfLeaveField(PCT* io) {
  if (io->caretOn) MdfHideFieldCaret(io, io->caretKind, 3);
  io->requestFlags &= ~(kFieldChanged | MD_REQFLAG_REPLACE);
  return 0;
}
