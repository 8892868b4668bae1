// Documents of printer DCs on CUPS queues: the drawing layer renders the job
// to PDF and hands it over here when it ends; the PDF goes to the queue with
// libcups, with the copies, sides, media and input slot of the DC's device
// mode merged into the printer's default.
#include <cups/cups.h>

#include <cstring>
#include <string>

#include "cups_server.h"
#include "printer_store.h"

using namespace zun::spool;

namespace {

// The media name of a paper, in the PWG self-describing form CUPS takes.
std::string mediaOf(const DEVMODEA& dm) {
  switch (dm.dmPaperSize) {
    case DMPAPER_A3:
      return "iso_a3_297x420mm";
    case DMPAPER_A4:
      return "iso_a4_210x297mm";
    case DMPAPER_A5:
      return "iso_a5_148x210mm";
    case DMPAPER_B4:
      return "jis_b4_257x364mm";
    case DMPAPER_B5:
      return "jis_b5_182x257mm";
    case DMPAPER_LETTER:
      return "na_letter_8.5x11in";
    case DMPAPER_LEGAL:
      return "na_legal_8.5x14in";
    case DMPAPER_JAPANESE_POSTCARD:
      return "jpn_hagaki_100x148mm";
    default: {
      // Tenths of a millimetre as millimetres with one decimal.
      auto mm = [](int tenths) { return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : ""); };
      return "custom_" + mm(dm.dmPaperWidth) + "x" + mm(dm.dmPaperLength) + "mm_" + mm(dm.dmPaperWidth) + "x" +
             mm(dm.dmPaperLength) + "mm";
    }
  }
}

const char* sidesOf(const DEVMODEA& dm) {
  switch (dm.dmDuplex) {
    case DMDUP_VERTICAL:
      return "two-sided-long-edge";
    case DMDUP_HORIZONTAL:
      return "two-sided-short-edge";
    default:
      return "one-sided";
  }
}

std::string utf8Of(const std::string& cp932) {
  WCHAR wide[512];
  const int n = MultiByteToWideChar(932, 0, cp932.c_str(), -1, wide, 512);
  char out[1536];
  const int m = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr) : 0;
  return m > 0 ? std::string(out) : std::string();
}

// A CUPS failure as the Windows error the spooler would give.
DWORD errorOfCups() {
  const ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return ERROR_INVALID_PRINTER_NAME;
  if (status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHORIZED) return ERROR_ACCESS_DENIED;
  if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL) return ERROR_NOT_READY;
  return ERROR_GEN_FAILURE;
}

// Whether the server has the queue: its attributes answer, or the server
// says it has no such printer (the job calls would only report an internal
// error).
bool queueKnown(http_t* http, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippDelete(cupsDoRequest(http, request, "/"));
  return cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
}

// Sends the file (a path of the layer's file system) as the job's one
// document.
bool sendDocument(http_t* http, const std::string& queue, int job, const std::string& path, const char* format) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = cupsStartDocument(http, queue.c_str(), job, "document", format, 1) == HTTP_STATUS_CONTINUE;
  char buffer[65536];
  DWORD got = 0;
  while (ok && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    ok = cupsWriteRequestData(http, buffer, got) == HTTP_STATUS_CONTINUE;
  CloseHandle(file);
  const bool finished = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
  return ok && finished;
}

// Sends a document to the queue; the job number, 0 with the last error set.
int submit(const PrinterDescription& p, const std::string& queue, const DEVMODEA& dm, const std::string& title,
           const std::string& path, const char* format) {
  http_t* http = connectCups(p.cupsServer, 30000);
  if (!http) {
    SetLastError(ERROR_NOT_READY);
    return 0;
  }
  if (!queueKnown(http, queue)) {
    httpClose(http);
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  cups_option_t* options = nullptr;
  int count = 0;
  count = cupsAddOption("copies", std::to_string(dm.dmCopies > 0 ? dm.dmCopies : 1).c_str(), count, &options);
  count = cupsAddOption("sides", sidesOf(dm), count, &options);
  const Paper* paper = dm.dmPaperSize == DMPAPER_USER ? nullptr : findPaper(p, dm.dmPaperSize);
  const std::string media = paper && !paper->media.empty() ? paper->media : mediaOf(dm);
  count = cupsAddOption("media", media.c_str(), count, &options);
  // A bin of the server's own list goes by its IPP name, one of the store by
  // the name the queue's PPD gives it.
  if (const Bin* bin = findBin(p, dm.dmDefaultSource))
    count = bin->source.empty() ? cupsAddOption("InputSlot", bin->name.c_str(), count, &options)
                                : cupsAddOption("media-source", bin->source.c_str(), count, &options);
  const int job = cupsCreateJob(http, queue.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
  if (job == 0 || !sendDocument(http, queue, job, path, format)) {
    if (job != 0) cupsCancelJob2(http, queue.c_str(), job, 0);
    SetLastError(errorOfCups());
    httpClose(http);
    return 0;
  }
  httpClose(http);
  return job;
}

std::string queueOf(const PrinterDescription& p) {
  return p.port.size() > 5 && p.port.compare(0, 5, "CUPS:") == 0 ? p.port.substr(5) : p.name;
}

}  // namespace

namespace zun::spool {

bool printRawOnQueue(const PrinterDescription& p, const DEVMODEA& dm, const std::string& docName,
                     const std::string& path) {
  return submit(p, queueOf(p), dm, utf8Of(docName.empty() ? "document" : docName), path, CUPS_FORMAT_RAW) > 0;
}

}  // namespace zun::spool

// The drawing layer's hand-over of a finished document of a printer DC:
// nothing to do for PDF and PNG printers, whose output is the file; a CUPS
// queue prints the PDF, which is deleted afterwards unless the document
// named it as its output.
W32API BOOL WINAPI ZunSpoolDocumentDone(LPCSTR printer, LPCSTR docName, LPCSTR path, const DEVMODEA* devmode,
                                        BOOL outputNamed) {
  if (!printer || !path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto p = loadPrinter(printer);
  if (!p) return FALSE;
  if (p->kind != PrinterKind::Cups) return TRUE;
  DEVMODEA dm = defaultDevmode(*p);
  DEVMODEA in;
  if (devmode && readDevmode(devmode, in)) mergeDevmode(*p, in, dm);
  const std::string title = utf8Of(docName && *docName ? docName : "document");
  const int job = submit(*p, queueOf(*p), dm, title, path, CUPS_FORMAT_PDF);
  if (!outputNamed) DeleteFileA(path);
  return job > 0;
}
