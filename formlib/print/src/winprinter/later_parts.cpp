// Steps of the Windows back-end that page control and close call and that
// later work builds: the DEVMODE record of the print log. Until then it
// writes nothing.
#include "winprinter.h"

void MpLogTrc_Devmode(MpStatusContext*, const DEVMODEA*) {}
