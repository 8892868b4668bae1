// The XML parser library that the report engine starts for its XML input.
//
// In this system the parser does no work: its thread ends at once with exit
// code 0 and leaves the engine's parser block as it was made (status 0, no
// event signalled, nothing written to the record file), so the engine's
// XML input ends without records and without a message. The structure
// entries make and free nothing. The library keeps no state.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// A thread start routine; the engine passes its parser block, not read here.
ZUN_EXPORT DWORD WINAPI PvXmlParserThread(LPVOID parserBlock);
// Returns NULL; the arguments are not read.
ZUN_EXPORT void* WINAPI PvXmlCreateXmlStruct(ULONG_PTR first, ULONG_PTR second, ULONG_PTR third);
// Does nothing.
ZUN_EXPORT void WINAPI PvXmlFreeXmlStruct(void* structure);
