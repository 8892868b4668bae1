// The input-method entries of "user32.dll" and "imm32.dll", bound by name
// when the first session frame is made (MdwLoadImeEntries). Each wrapper
// answers 0 (or does nothing) while its entry is unbound.
#pragma once

#include "w32user/w32user.h"

BOOL MdwImpGetIme(HWND window, void* profile);
LRESULT MdwSendImeMessageEx(HWND window, LPARAM block);
BOOL MdwWinnlsEnableIme(HWND window, BOOL enable);
LRESULT MdwImmEscape(HKL layout, HIMC context, UINT escape, void* data);
LONG MdwImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD size);
LONG MdwImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD size);
HIMC MdwImmGetContext(HWND window);
BOOL MdwImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
UINT MdwImmGetDescription(HKL layout, char* description, UINT size);
BOOL MdwImmGetOpenStatus(HIMC context);
UINT MdwImmGetVirtualKey(HWND window);
BOOL MdwImmNotifyIme(HIMC context, DWORD action, DWORD index, DWORD value);
BOOL MdwImmReleaseContext(HWND window, HIMC context);
BOOL MdwImmSetCompositionFont(HIMC context, LOGFONTA* font);
BOOL MdwImmSetCompositionWindow(HIMC context, COMPOSITIONFORM* form);
BOOL MdwImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence);
BOOL MdwImmSetOpenStatus(HIMC context, BOOL open);
