// A caller of the form-selection dialog, as a property page is one: it runs
// GetScriptFile on the folder of its first argument ("" or none: the
// default folder; a second argument "multi" allows several rows), then
// writes the result and the members, one a line: the result,
// m_strScriptName, m_strScriptDir, then each selected name.
// With ZUN_PICK_SHOWN set to a Linux folder, while the dialog is up it
// writes there, every 100 ms, the composition the presentation shows
// (composed.png) and the screen rectangles of the list and its first row
// (rects.txt), each replaced whole by a rename, for a test that drives the
// dialog under X.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "q9tvcmon/settings.h"
#include "w32user/commctrl.h"
#include "w32user/testapi.h"
#include "w32user/w32user.h"

namespace {

const char kCaption[] = "\x92\xa0\x95\x5b\x96\xbc";  // 帳票名 in code page 932
constexpr int kScriptList = 1003;

void writeRects(HWND dialog, const std::string& path) {
  HWND list = GetDlgItem(dialog, kScriptList);
  RECT box{}, row{};
  GetWindowRect(list, &box);
  row.left = LVIR_BOUNDS;
  if (!SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row))) return;
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  std::fprintf(out, "%ld %ld %ld %ld\n%ld %ld %ld %ld\n", static_cast<long>(box.left), static_cast<long>(box.top),
               static_cast<long>(box.right), static_cast<long>(box.bottom), static_cast<long>(row.left),
               static_cast<long>(row.top), static_cast<long>(row.right), static_cast<long>(row.bottom));
  std::fclose(out);
}

void CALLBACK writeShown(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindWindowA(nullptr, kCaption);
  if (!dialog) return;
  const std::string folder = std::getenv("ZUN_PICK_SHOWN");
  if (ZunTestSaveComposedPng(dialog, (folder + "/composed.tmp.png").c_str()))
    std::rename((folder + "/composed.tmp.png").c_str(), (folder + "/composed.png").c_str());
  writeRects(dialog, folder + "/rects.tmp");
  std::rename((folder + "/rects.tmp").c_str(), (folder + "/rects.txt").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CPrScriptList list;
  if (argc > 1) list.m_strScriptDir = argv[1];
  if (argc > 2 && std::string(argv[2]) == "multi") list.m_bSingleSelect = 0;
  std::vector<std::string> selected;
  list.m_pSelectedList = &selected;
  if (std::getenv("ZUN_PICK_SHOWN")) SetTimer(nullptr, 0, 100, writeShown);
  const int result = list.GetScriptFile();
  std::printf("%d\n%s\n%s\n", result, list.m_strScriptName.c_str(), list.m_strScriptDir.c_str());
  for (const std::string& name : selected) std::printf("%s\n", name.c_str());
  return 0;
}

// Debian's fontconfig keeps two small blocks of its configuration parse
// (the dialog measures its font through it): the leak check leaves that
// library out, as the test programs' main does.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
