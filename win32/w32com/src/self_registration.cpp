// DllRegisterServer and DllUnregisterServer of the system modules this
// library stands for (olepro32, oleaut32): their classes are the layer's own
// and need no registry entries, so both answer S_OK. Their symbols carry a
// prefix and are reached only through the export table, so that the layer
// never interposes a server module's entries of the same names.
#include "com_internal.h"

extern "C" HRESULT w32com_DllRegisterServer() { return S_OK; }
extern "C" HRESULT w32com_DllUnregisterServer() { return S_OK; }
