// A fake OLE 1 client library: a linked object is the BMP file it names
// (24 or 32 bits, bottom-up), drawn stretched to the bounds asked for. The
// test sets how many release-status queries answer busy (it posts the
// messages that the wait takes meanwhile), reads the
// last object name, document class and activation verb, and sends change
// notices through the client's callback (a change notice reads the linked
// file again, as a server's update gives the object new data).
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "w32base/module_abi.h"
#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

namespace {

constexpr int kOk = 0;
constexpr int kBusy = 2;
constexpr int kErrorOpen = 8;
constexpr int kErrorProtocol = 15;
constexpr int kHimetricPerInch = 2540;
constexpr int kDpi = 96;

// What the library knows of a client: its callback table's address first.
struct Client {
  struct Table {
    int (*callBack)(void* client, int notification, void* object);
  } * table;
};

struct Object {
  Client* client;
  std::vector<BYTE> bytes;
  int width, height;
  std::string file;
};

int gBusyLeft = 0;
std::string gLastName, gLastClass;
UINT gLastVerb = 0;
int gLastRender = -1;

DWORD u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// The whole file, read through the layer (a drive path or a Linux path).
bool readFile(const char* name, std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BYTE buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(file);
  return true;
}

}  // namespace

ZUN_EXPORT int OleRegisterClientDoc(const char* className, const char*, LONG, LONG_PTR* document) {
  static LONG_PTR next = 1;
  gLastClass = className ? className : "";
  *document = next++;
  return kOk;
}

ZUN_EXPORT int OleRevokeClientDoc(LONG_PTR) { return kOk; }

ZUN_EXPORT int OleCreateLinkFromFile(const char* protocol, void* client, const char*, const char* file, const char*,
                                     LONG_PTR, const char* name, void** object, int render, UINT) {
  if (!protocol || std::strcmp(protocol, "StdFileEditing") != 0) return kErrorProtocol;
  auto* o = new Object{static_cast<Client*>(client), {}, 0, 0, file ? file : ""};
  if (!readFile(file, o->bytes) || o->bytes.size() < 54 || o->bytes[0] != 'B' || o->bytes[1] != 'M') {
    delete o;
    return kErrorOpen;
  }
  o->width = static_cast<int>(u32(&o->bytes[18]));
  o->height = static_cast<int>(u32(&o->bytes[22]));
  gLastName = name ? name : "";
  gLastRender = render;
  *object = o;
  return kOk;
}

ZUN_EXPORT int OleDelete(void* object) {
  delete static_cast<Object*>(object);
  return kOk;
}

ZUN_EXPORT int OleQueryBounds(void* object, RECT* bounds) {
  const auto* o = static_cast<const Object*>(object);
  *bounds = RECT{0, 0, o->width * kHimetricPerInch / kDpi, o->height * kHimetricPerInch / kDpi};
  return kOk;
}

ZUN_EXPORT int OleDraw(void* object, HDC dc, const RECT* bounds, const RECT*, HDC) {
  const auto* o = static_cast<const Object*>(object);
  // The header copied out of the file's bytes, where it is not aligned.
  BITMAPINFO info{};
  std::memcpy(&info.bmiHeader, &o->bytes[14], sizeof(BITMAPINFOHEADER));
  const BYTE* bits = &o->bytes[u32(&o->bytes[10])];
  const int drawn =
      StretchDIBits(dc, bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top, 0, 0,
                    o->width, o->height, bits, &info, DIB_RGB_COLORS, SRCCOPY);
  return drawn > 0 ? kOk : kErrorOpen;
}

ZUN_EXPORT int OleActivate(void*, UINT verb, BOOL, BOOL, HWND, const RECT*) {
  gLastVerb = verb;
  return gBusyLeft > 0 ? 1 : kOk;
}

ZUN_EXPORT int OleQueryReleaseStatus(void*) {
  if (gBusyLeft <= 0) return kOk;
  --gBusyLeft;
  return kBusy;
}

// The next count release-status queries answer busy.
ZUN_EXPORT void ZunSimOleBusy(int count) { gBusyLeft = count; }

// A change notice of the object's server through the client's callback;
// the callback's answer.
ZUN_EXPORT int ZunSimOleNotify(void* object, int notification) {
  auto* o = static_cast<Object*>(object);
  std::vector<BYTE> changed;
  if (notification == 0 && readFile(o->file.c_str(), changed) && changed.size() >= 54 && changed[0] == 'B' &&
      changed[1] == 'M') {
    o->bytes.swap(changed);
    o->width = static_cast<int>(u32(&o->bytes[18]));
    o->height = static_cast<int>(u32(&o->bytes[22]));
  }
  return o->client->table->callBack(o->client, notification, object);
}

// The last object name (out, size bytes), document class and activation
// verb, and the render option of the last link.
ZUN_EXPORT void ZunSimOleLast(char* name, char* className, int size, UINT* verb, int* render) {
  std::strncpy(name, gLastName.c_str(), static_cast<size_t>(size) - 1);
  name[size - 1] = 0;
  std::strncpy(className, gLastClass.c_str(), static_cast<size_t>(size) - 1);
  className[size - 1] = 0;
  *verb = gLastVerb;
  *render = gLastRender;
}
