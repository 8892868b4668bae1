// The script reader's code converter. Scripts and forms are read in
// Shift_JIS on this platform, so the enumeration hands none to its
// callbacks and the class converts nothing.
#include "q9tvttem/q9tvttem.h"

CTtemCodeConv::CTtemCodeConv() = default;
CTtemCodeConv::~CTtemCodeConv() = default;
int CTtemCodeConv::open() { return 0; }
int CTtemCodeConv::close() { return 0; }
int CTtemCodeConv::convertString() { return 0; }
int CTtemCodeConv::convertFile() { return 0; }
