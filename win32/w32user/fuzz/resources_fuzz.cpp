// Any bytes as one of the files and templates the windows library reads:
// the first byte chooses a menu template or a dialog template (given in a
// 64 KB zero-padded block, as a caller's template carries no size), an icon
// or cursor file, a WAVE file played, or an AVI clip opened by an
// animation control; the rest is the bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32user/commctrl.h"
#include "w32user/w32user.h"

namespace {

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::vector<BYTE> padded(const uint8_t* data, size_t size) {
  std::vector<BYTE> block(0x10000 + 64, 0);
  std::copy(data, data + std::min<size_t>(size, 0x10000), block.begin());
  return block;
}

void menu(const uint8_t* data, size_t size) {
  const std::vector<BYTE> block = padded(data, size);
  HMENU m = LoadMenuIndirectA(block.data());
  if (!m) return;
  const int count = GetMenuItemCount(m);
  for (int i = 0; i < count && i < 64; ++i) {
    char text[64];
    GetMenuStringA(m, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
    GetSubMenu(m, i);
  }
  DestroyMenu(m);
}

void dialog(const uint8_t* data, size_t size) {
  const std::vector<BYTE> block = padded(data, size);
  HWND d =
      CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(block.data()), nullptr, quietDialog, 0);
  if (!d) return;
  for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char text[64];
    GetWindowTextA(c, text, sizeof text);
  }
  DestroyWindow(d);
}

void file(const std::string& name, const uint8_t* data, size_t size, int kind) {
  const std::string path = zun_fuzz::home() + "/" + name;
  zun_fuzz::replaceFile(path, data, size);
  const std::string windowsPath = "Z:" + path;
  if (kind == 0 || kind == 1) {
    HANDLE image =
        LoadImageA(nullptr, windowsPath.c_str(), kind == 0 ? IMAGE_ICON : IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
    if (image) kind == 0 ? DestroyIcon(static_cast<HICON>(image)) : DestroyCursor(static_cast<HCURSOR>(image));
  } else if (kind == 2) {
    PlaySoundA(windowsPath.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT | SND_SYNC);
  } else {
    InitCommonControls();
    HWND a = CreateWindowExA(0, ANIMATE_CLASSA, "", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    if (!a) return;
    SendMessageA(a, ACM_OPENA, 0, reinterpret_cast<LPARAM>(windowsPath.c_str()));
    SendMessageA(a, ACM_PLAY, 1, MAKELPARAM(0, 2));
    SendMessageA(a, ACM_STOP, 0, 0);
    DestroyWindow(a);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 6) {
    case 0:
      menu(rest, n);
      break;
    case 1:
      dialog(rest, n);
      break;
    case 2:
      file("fuzz.ico", rest, n, 0);
      break;
    case 3:
      file("fuzz.cur", rest, n, 1);
      break;
    case 4:
      file("fuzz.wav", rest, n, 2);
      break;
    default:
      file("fuzz.avi", rest, n, 3);
      break;
  }
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  return 0;
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration files at FcInit; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
