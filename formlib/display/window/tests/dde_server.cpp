// The DDE server program of the DDE tests, started by name through
// WinExec, in one of two ways.
//
// "md10_dde_server SERVICE STARTS-FILE FORMAT" registers SERVICE with topic
// "FORM", appends a line to STARTS-FILE when it runs, keeps the data of a
// poke of item "DATA" in the registered format FORMAT (the client's number
// for "MD10DATA": the layer numbers registered formats per process),
// answers a request of item "ECHO" with the kept data and one of item
// "BIG" with 300 bytes "0123456789...".
//
// Started without arguments (through a link named after the service, as
// the session's exchange starts an application's server program), the
// service is the program's file name up to its first dot and its files
// stand beside it: SERVICE.starts gets a line when it runs, SERVICE.topics
// the topic of every connect (an empty line: none), SERVICE.pokes every
// block poked under item "DolSmeddata" (a 4-byte little-endian length,
// then the bytes), and a request of item "DolRecord" is answered with the
// bytes of SERVICE.reply as the test prepared them (no such file: the
// request fails).
//
// Either way it ends on a poke of item "QUIT" or after 20 seconds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "w32user/w32user.h"

namespace {

DWORD instance = 0;
std::string kept;
bool quit = false;
UINT dataFormat = 0;
// The files of a server started without arguments ("" otherwise).
std::string files;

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

void append(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

bool readFile(const std::string& path, std::string* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes->append(buffer, n);
  std::fclose(f);
  return true;
}

std::string dataOf(HDDEDATA data) {
  std::string bytes(DdeGetData(data, nullptr, 0, 0), '\0');
  DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
  return bytes;
}

// The session exchange's side: any topic, pokes kept in the file, the
// prepared reply.
HDDEDATA serveSession(UINT type, UINT format, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
  switch (type) {
    case XTYP_CONNECT:
      append(files + ".topics", (hsz1 ? text(hsz1) : std::string()) + "\n");
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(1));
    case XTYP_POKE: {
      const std::string item = text(hsz2);
      if (item == "QUIT") {
        quit = true;
        PostQuitMessage(0);
        return ack(true);
      }
      if (item != "DolSmeddata") return ack(false);
      const std::string bytes = dataOf(data);
      const DWORD n = static_cast<DWORD>(bytes.size());
      const char length[4] = {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
      append(files + ".pokes", std::string(length, 4) + bytes);
      return ack(true);
    }
    case XTYP_REQUEST: {
      std::string reply;
      if (text(hsz2) != "DolRecord" || !readFile(files + ".reply", &reply)) return nullptr;
      return answer(reply, hsz2, format);
    }
    default:
      return nullptr;
  }
}

HDDEDATA CALLBACK server(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (!files.empty()) return serveSession(type, format, hsz1, hsz2, data);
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
      kept = dataOf(data);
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
  std::string service, starts;
  if (argc == 1) {
    // The service and the files from the program's own path.
    const std::string path = argv[0];
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    service = name.substr(0, name.find('.'));
    files = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + service;
    starts = files + ".starts";
  } else if (argc >= 4) {
    service = argv[1];
    starts = argv[2];
    dataFormat = static_cast<UINT>(std::strtoul(argv[3], nullptr, 10));
  } else {
    return 3;
  }
  append(starts, "started\n");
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
