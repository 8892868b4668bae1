// The simulated special device for tests: a memory device context of the
// layer stands for the printer, each ejected sheet is saved as a PNG file,
// and what the device answers comes from a script the test writes. Every
// call is appended to the call log as one line of its name and arguments.
// Never installed.
//
// The script (the file ZUN_SPECIAL_DEVICE_SCRIPT names, read at Impp_Open)
// holds one directive a line:
//   log PATH           the call log (none: calls are not recorded)
//   sheets FOLDER      where sheet-NNN.png files go (none: sheets are dropped)
//   dpi N              the sheet's resolution (100)
//   answer ENTRY CODE  the next call of ENTRY answers CODE (queued per entry)
//   error CODE         the next Impp_GetError answers CODE (then 0)
//   id FIRST [TEXT]    the next Impp_Read_id buffer: first byte, then TEXT
//   bar FIRST [TEXT]   the next Impp_Read_bar buffer: first byte, two spare
//                      bytes, then TEXT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "l2pkilib/l2pkilib.h"
#include "w32gdi/bitmap.h"
#include "w32gdi/resolution.h"

namespace {

struct Buffer {
  BYTE first = 0;
  std::string text;
};

struct Device {
  HDC dc = nullptr;
  HBITMAP sheet = nullptr;
  HGDIOBJ previous = nullptr;
  int width = 0, height = 0;
  int sheets = 0;
  std::string log, folder;
  std::map<std::string, std::deque<WORD>> answers;
  std::deque<WORD> errors;
  std::deque<Buffer> ids, bars;
};

Device g_device;

void note(const std::string& line) {
  if (g_device.log.empty()) return;
  if (FILE* f = std::fopen(g_device.log.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

WORD answer(const char* entry) {
  auto it = g_device.answers.find(entry);
  if (it == g_device.answers.end() || it->second.empty()) return 0;
  const WORD code = it->second.front();
  it->second.pop_front();
  return code;
}

Buffer nextBuffer(std::deque<Buffer>& queue) {
  if (queue.empty()) return {};
  Buffer b = queue.front();
  queue.pop_front();
  return b;
}

void readScript(int* dpi) {
  const char* path = std::getenv("ZUN_SPECIAL_DEVICE_SCRIPT");
  if (!path) return;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string directive;
    words >> directive;
    std::string rest;
    if (directive == "log") {
      words >> g_device.log;
    } else if (directive == "sheets") {
      words >> g_device.folder;
    } else if (directive == "dpi") {
      words >> *dpi;
    } else if (directive == "answer") {
      std::string entry;
      unsigned code = 0;
      words >> entry >> code;
      g_device.answers[entry].push_back(WORD(code));
    } else if (directive == "error") {
      unsigned code = 0;
      words >> code;
      g_device.errors.push_back(WORD(code));
    } else if (directive == "id" || directive == "bar") {
      unsigned first = 0;
      words >> first;
      std::getline(words >> std::ws, rest);
      (directive == "id" ? g_device.ids : g_device.bars).push_back({BYTE(first), rest});
    }
  }
}

// A white A4 sheet at the script's resolution.
bool makeSheet(int dpi) {
  g_device.dc = CreateCompatibleDC(nullptr);
  if (!g_device.dc) return false;
  ZunGdiSetDeviceResolution(g_device.dc, dpi, dpi);
  g_device.width = dpi * 210 * 10 / 254;
  g_device.height = dpi * 297 * 10 / 254;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = g_device.width;
  info.bmiHeader.biHeight = -g_device.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  g_device.sheet = CreateDIBSection(g_device.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!g_device.sheet) return false;
  g_device.previous = SelectObject(g_device.dc, g_device.sheet);
  return true;
}

// The drawing of the sheet is cleared in device pixels, whatever mapping
// the caller left on the context.
void clearSheet() {
  const int saved = SaveDC(g_device.dc);
  SetMapMode(g_device.dc, MM_TEXT);
  SetViewportOrgEx(g_device.dc, 0, 0, nullptr);
  SetWindowOrgEx(g_device.dc, 0, 0, nullptr);
  PatBlt(g_device.dc, 0, 0, g_device.width, g_device.height, WHITENESS);
  RestoreDC(g_device.dc, saved);
}

void saveSheet() {
  ++g_device.sheets;
  if (g_device.folder.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/sheet-%03d.png", g_device.sheets);
  ZunGdiSaveBitmapPng(g_device.sheet, (g_device.folder + name).c_str());
}

std::string text(const char* s) { return s ? s : ""; }

}  // namespace

ZUN_EXPORT WORD Impp_Open(HDC, HDC* device, LPCSTR printerName, ImppOpenBlock* block, WORD mode) {
  g_device = Device{};
  int dpi = 100;
  readScript(&dpi);
  note("Impp_Open|" + text(printerName) + "|" + text(block ? block->documentName : nullptr) + "|" +
       std::to_string(block ? block->size : 0) + "|" + std::to_string(mode));
  if (const WORD code = answer("Impp_Open")) return code;
  if (!makeSheet(dpi)) return 1;
  clearSheet();
  *device = g_device.dc;
  return 0;
}

ZUN_EXPORT WORD Impp_Close(HDC) {
  note("Impp_Close");
  const WORD code = answer("Impp_Close");
  if (g_device.dc) {
    SelectObject(g_device.dc, g_device.previous);
    DeleteObject(g_device.sheet);
    DeleteDC(g_device.dc);
  }
  g_device.dc = nullptr;
  return code;
}

ZUN_EXPORT WORD Impp_Start_print(HDC) {
  note("Impp_Start_print");
  return answer("Impp_Start_print");
}

ZUN_EXPORT WORD Impp_Retry(HDC, WORD mode) {
  note("Impp_Retry|" + std::to_string(mode));
  return answer("Impp_Retry");
}

ZUN_EXPORT WORD Impp_Poc(HDC, ImppPositionBlock* block) {
  std::string words;
  const auto* w = reinterpret_cast<const WORD*>(block);
  for (size_t i = 0; i < sizeof *block / 2; ++i) words += (i ? "," : "") + std::to_string(w[i]);
  note("Impp_Poc|" + words);
  return answer("Impp_Poc");
}

ZUN_EXPORT WORD Impp_Csf_in(HDC, WORD mode) {
  note("Impp_Csf_in|" + std::to_string(mode));
  return answer("Impp_Csf_in");
}

ZUN_EXPORT WORD Impp_Csf_out(HDC, WORD mode) {
  note("Impp_Csf_out|" + std::to_string(mode));
  if (const WORD code = answer("Impp_Csf_out")) return code;
  saveSheet();
  clearSheet();
  return 0;
}

ZUN_EXPORT WORD Impp_Print(HDC, LONG feed) {
  note("Impp_Print|" + std::to_string(feed));
  return answer("Impp_Print");
}

ZUN_EXPORT WORD Impp_Mail_loc(HDC, LONG x, LONG y) {
  note("Impp_Mail_loc|" + std::to_string(x) + "," + std::to_string(y));
  return answer("Impp_Mail_loc");
}

ZUN_EXPORT WORD Impp_Mail_code(HDC, WORD code, const char* codeText) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", code);
  note(std::string("Impp_Mail_code|") + hex + "|" + text(codeText));
  return answer("Impp_Mail_code");
}

ZUN_EXPORT WORD Impp_Write_id(HDC, WORD value, const BYTE* data) {
  note("Impp_Write_id|" + std::to_string(value) + "|" + text(reinterpret_cast<const char*>(data)));
  return answer("Impp_Write_id");
}

ZUN_EXPORT WORD Impp_Read_id(HDC, WORD mode, BYTE* buffer) {
  note("Impp_Read_id|" + std::to_string(mode));
  if (const WORD code = answer("Impp_Read_id")) return code;
  const Buffer b = nextBuffer(g_device.ids);
  std::memset(buffer, 0, IMPP_ID_BUFFER);
  buffer[0] = b.first;
  std::memcpy(buffer + 1, b.text.data(), std::min<size_t>(b.text.size(), IMPP_ID_BUFFER - 1));
  return 0;
}

ZUN_EXPORT WORD Impp_Read_bar(HDC, WORD mode, WORD kind, DWORD second, LONG first, WORD zero, BYTE* buffer) {
  note("Impp_Read_bar|" + std::to_string(mode) + "," + std::to_string(kind) + "," + std::to_string(second) + "," +
       std::to_string(first) + "," + std::to_string(zero));
  if (const WORD code = answer("Impp_Read_bar")) return code;
  const Buffer b = nextBuffer(g_device.bars);
  std::memset(buffer, 0, IMPP_BAR_BUFFER);
  buffer[0] = b.first;
  std::memcpy(buffer + 2, b.text.data(), std::min<size_t>(b.text.size(), IMPP_BAR_BUFFER - 2));
  return 0;
}

ZUN_EXPORT WORD Impp_GetError(HDC) {
  note("Impp_GetError");
  if (g_device.errors.empty()) return 0;
  const WORD code = g_device.errors.front();
  g_device.errors.pop_front();
  return code;
}

ZUN_EXPORT WORD Impp_Write_bar(HDC, const BYTE*) {
  note("Impp_Write_bar");
  return answer("Impp_Write_bar");
}

ZUN_EXPORT WORD Impp_Ocr(HDC, const BYTE*) {
  note("Impp_Ocr");
  return answer("Impp_Ocr");
}
