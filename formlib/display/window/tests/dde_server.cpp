// The DDE server program of the session DDE tests, started by name through
// WinExec: "md10_dde_server SERVICE STARTS-FILE FORMAT". It registers
// SERVICE with topic "FORM", appends a line to STARTS-FILE when it runs,
// keeps the data of a poke of item "DATA" in the registered format FORMAT
// (the client's number for "MD10DATA": the layer numbers registered formats
// per process), answers a
// request of item "ECHO" with the kept data and one of item "BIG" with 300
// bytes "0123456789...", and ends on a poke of item "QUIT" or after 20
// seconds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "w32user/w32user.h"

namespace {

DWORD instance = 0;
std::string kept;
bool quit = false;
UINT dataFormat = 0;

std::string text(HSZ hsz) {
  char buffer[256] = {};
  DdeQueryStringA(instance, hsz, buffer, sizeof buffer, CP_WINANSI);
  return buffer;
}

HDDEDATA answer(const std::string& bytes, HSZ item, UINT format) {
  return DdeCreateDataHandle(instance, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                             static_cast<DWORD>(bytes.size()), 0, item, format, 0);
}

HDDEDATA ack(bool taken) {
  return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(taken ? DDE_FACK : DDE_FNOTPROCESSED));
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
        return ack(true);
      }
      if (item != "DATA" || format != dataFormat) return ack(false);
      kept.assign(DdeGetData(data, nullptr, 0, 0), '\0');
      DdeGetData(data, reinterpret_cast<LPBYTE>(kept.data()), static_cast<DWORD>(kept.size()), 0);
      return ack(true);
    }
    case XTYP_REQUEST: {
      const std::string item = text(hsz2);
      if (item == "ECHO") return answer(kept, hsz2, format);
      if (item != "BIG") return nullptr;
      std::string big;
      while (big.size() < 300) big += "0123456789";
      return answer(big, hsz2, format);
    }
    default:
      return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 3;
  const std::string service = argv[1];
  dataFormat = static_cast<UINT>(std::strtoul(argv[3], nullptr, 10));
  if (FILE* starts = std::fopen(argv[2], "a")) {
    std::fputs("started\n", starts);
    std::fclose(starts);
  }
  if (DdeInitializeA(&instance, server, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) return 1;
  HSZ name = DdeCreateStringHandleA(instance, service.c_str(), CP_WINANSI);
  if (!DdeNameService(instance, name, nullptr, DNS_REGISTER)) return 2;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20000, nullptr);
  MSG m;
  while (!quit && GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessageA(&m);
  }
  DdeUninitialize(instance);
  // The windows library's threads still run at exit: the process ends
  // without running the static destructors they use.
  std::_Exit(0);
}
