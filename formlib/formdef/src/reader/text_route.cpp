// The one place where the form conversion calls the kanji text routines.
#include "text_route.h"

namespace fdr {

// The kanji text routines are not part of this library yet: a code pair
// that needs one is a pair without a routine.
int convertText(WORD /*kind*/, const BYTE* /*src*/, int /*length*/, Out& /*out*/, ConvState& /*s*/,
                FormDefDiag* /*diag*/) {
  return kBadRequest;
}

}  // namespace fdr
