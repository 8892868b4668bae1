// The wide width calls that follow from the others: GetCharWidthW gives the
// widths GetCharWidth32W gives (as the ANSI pair does), and the prefix
// extents of GetTextExtentExPointW are the caret positions plus advances of
// the character placement, one entry a code unit.
#include <vector>

#include "w32gdi/w32gdi.h"

W32API BOOL WINAPI GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32W(hdc, first, last, widths);
}

W32API BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int c, int maxExtent, LPINT fit, LPINT dx,
                                         LPSIZE size) {
  if (!size || c < 0 || (c > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<int> advances(static_cast<size_t>(c) + 1), carets(static_cast<size_t>(c) + 1);
  GCP_RESULTSW results{};
  results.lStructSize = sizeof results;
  results.lpDx = advances.data();
  results.lpCaretPos = carets.data();
  results.nGlyphs = static_cast<UINT>(c);
  const DWORD extent = GetCharacterPlacementW(hdc, text, c, 0, &results, 0);
  if (extent == 0 && c > 0) return FALSE;
  int fitting = 0;
  for (int i = 0; i < c; ++i) {
    const int end = carets[i] + advances[i];
    if (dx) dx[i] = end;
    if (end <= maxExtent && fitting == i) fitting = i + 1;
  }
  if (fit) *fit = fitting;
  size->cx = LOWORD(extent);
  size->cy = HIWORD(extent);
  if (c == 0) {
    // The height of an empty text is the font's, as for the ANSI form.
    SIZE one{};
    const WCHAR space = u' ';
    GetTextExtentPoint32W(hdc, &space, 1, &one);
    size->cx = 0;
    size->cy = one.cy;
  }
  return TRUE;
}
