// The least behaviour until the exchange lands: no attention key starts
// an exchange.
#include "dde_exchange.h"

LONG MdfRunDdeExchange(PCT*) { return 0; }
LONG MdfDdeResumeField(PCT*) { return 0; }
LONG MdfDdeResumeInput(PCT*) { return 0; }
