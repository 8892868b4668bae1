// A DDE server in a second process for the DDE tests: service "ZUNTEST",
// topic "FORM". A poke of item "IN" keeps the data; a request of item "OUT"
// answers "echo:" and the kept data in the requested format; a poke of item
// "QUIT" ends the program. It prints "ready" once its service is registered.
#include <cstdio>
#include <cstring>
#include <string>

#include "w32user/w32user.h"

namespace {

DWORD instance = 0;
std::string kept;
bool quit = false;

std::string text(HSZ hsz) {
  char buffer[256] = {};
  DdeQueryStringA(instance, hsz, buffer, sizeof buffer, CP_WINANSI);
  return buffer;
}

HDDEDATA CALLBACK server(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(text(hsz1) == "FORM"));
    case XTYP_POKE: {
      const std::string item = text(hsz2);
      if (item == "QUIT") {
        quit = true;
        PostQuitMessage(0);
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
      }
      if (item != "IN") return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FNOTPROCESSED));
      kept.assign(DdeGetData(data, nullptr, 0, 0), '\0');
      DdeGetData(data, reinterpret_cast<LPBYTE>(kept.data()), static_cast<DWORD>(kept.size()), 0);
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    }
    case XTYP_REQUEST: {
      if (text(hsz2) != "OUT") return nullptr;
      const std::string answer = "echo:" + kept;
      return DdeCreateDataHandle(instance, reinterpret_cast<LPBYTE>(const_cast<char*>(answer.data())),
                                 static_cast<DWORD>(answer.size()), 0, hsz2, format, 0);
    }
    default:
      return nullptr;
  }
}

}  // namespace

int main() {
  if (DdeInitializeA(&instance, server, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) return 1;
  HSZ service = DdeCreateStringHandleA(instance, "ZUNTEST", CP_WINANSI);
  if (!DdeNameService(instance, service, nullptr, DNS_REGISTER)) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG m;
  while (!quit && GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  DdeUninitialize(instance);
  return 0;
}
