// Where documents go that name no output file of their own: the port's
// file, else a file named by the document and the time in the printer's
// output folder.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "printer_store.h"

namespace zun::spool {

DWORD nextJobId() {
  static std::atomic<DWORD> next{0};
  return ++next;
}

namespace {

// Characters a file name may not hold become '_', so that a document name
// never reaches outside the output folder; CP932 characters stay whole.
std::string fileNamePart(const char* name) {
  std::string out;
  for (const char* c = name ? name : ""; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    // The second byte of a double-byte character may look like '\\'.
    if (IsDBCSLeadByteEx(932, u) && c[1]) {
      out += c[0];
      out += *++c;
      continue;
    }
    out += (u < 0x20 || std::strchr("\\/:*?\"<>|", *c)) ? '_' : *c;
  }
  if (out.empty() || out == "." || out == "..") out = "document";
  return out.substr(0, 120);
}

}  // namespace

bool isFilePort(const std::string& port) {
  const bool cupsQueue = port.size() > 5 && strncasecmp(port.c_str(), "CUPS:", 5) == 0;
  return port.size() > 2 && port.back() != ':' && !cupsQueue;
}

std::string outputFolder(const PrinterDescription& p) {
  std::string folder = p.outputFolder;
  if (folder.empty()) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof(temp), temp);
    folder = temp;
  }
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

std::string documentOutputPath(const PrinterDescription& p, const char* docName, DWORD id, const char* ending) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char stamp[64];
  std::snprintf(stamp, sizeof(stamp), "-%04u%02u%02u-%02u%02u%02u-%lu", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, static_cast<unsigned long>(id));
  const std::string base = outputFolder(p) + fileNamePart(docName) + stamp;
  // Job numbers count within a process: another process's document of the
  // same name and second takes a further number instead of replacing it.
  std::string path = base + ending;
  for (int n = 2; GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
    path = base + "-" + std::to_string(n) + ending;
  return path;
}

std::string rawOutputPath(const PrinterDescription& p, const DOC_INFO_1A& doc, DWORD id) {
  if (doc.pOutputFile && *doc.pOutputFile) return doc.pOutputFile;
  if (isFilePort(p.port)) return p.port;
  return documentOutputPath(p, doc.pDocName, id, ".pdf");
}

}  // namespace zun::spool
