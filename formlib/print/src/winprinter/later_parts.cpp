// Steps of the Windows back-end that page control and close call and that
// later work builds: the special-device pages and the DEVMODE
// record of the print log. Until then each does what lets the pages and the
// close run: nothing is loaded, so nothing is drawn, sent or released.
#include "overlays.h"
#include "winprinter.h"

void MpLogTrc_Devmode(MpStatusContext*, const DEVMODEA*) {}

// The special device is never opened before its own open is built.
int mpfwr041_impgctl(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfwr042_impgset(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfwr043_imcsins(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfwr044_imcsejc(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfwr045_imprint(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
void mpfwr095_imderr(MpStatusContext* s, DITBL*, DEVTBL*, WORD detail) { mpWinStatus(s, "40", detail, 0); }
