// GetCharWidthW gives the widths GetCharWidth32W gives, as the ANSI pair does.

#include "w32gdi/w32gdi.h"

W32API BOOL WINAPI GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32W(hdc, first, last, widths);
}
