// The destination is the command's -d, else the stream's printer name when
// the server knows it, else the server's default queue. The document goes
// as PostScript, read through the layer so that a Windows path works.
#include "submit.h"

#include <cups/cups.h>

#include "text.h"
#include "w32base/w32base.h"

namespace l2pg {
namespace {

// An empty name leaves the choice to the CUPS client's own default. The connect blocks for at most
// 30000 ms, and the caller has to close what it gets.
http_t* connectServer(const std::string& server) {
  const char* host = server.empty() ? cupsServer() : server.c_str();
  return httpConnect2(host, ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
}

bool queueKnown(http_t* http, const std::string& name) {
  cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
  if (!dest) return false;
  cupsFreeDests(1, dest);
  return true;
}

// A null name asks CUPS for the default destination. Its name is copied out before the destination
// is freed.
std::string defaultQueue(http_t* http) {
  cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
  if (!dest) return {};
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

// The file is opened before the document is started, so one that cannot be opened fails with
// nothing sent for the job.
bool sendFile(http_t* http, const std::string& queue, int job, const std::string& file) {
  HANDLE in = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  bool ok = cupsStartDocument(http, queue.c_str(), job, "stream", CUPS_FORMAT_POSTSCRIPT, 1) == HTTP_STATUS_CONTINUE;
  char buffer[65536];
  DWORD got = 0;
  while (ok && ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
    ok = cupsWriteRequestData(http, buffer, got) == HTTP_STATUS_CONTINUE;
  CloseHandle(in);
  // Runs even after a failed write, because the caller goes on to cancel the job over the same
  // connection.
  const bool finished = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
  return ok && finished;
}

}  // namespace

int submitStream(const Settings& settings, const PrintCommand& command, const std::string& printerName,
                 const std::string& file) {
  http_t* http = connectServer(settings.cupsServer);
  if (!http) return 0;
  std::string queue = command.destination;
  // The command's destination is taken unchecked, so a wrong one shows up only when the job is
  // created. An unknown printer name falls through to the default queue instead.
  if (queue.empty() && !printerName.empty() && queueKnown(http, printerName)) queue = printerName;
  if (queue.empty()) queue = defaultQueue(http);
  if (queue.empty()) {
    httpClose(http);
    return 0;
  }
  // cupsAddOption may move the array and returns the new count, so both are carried from call to
  // call. A repeated name replaces the earlier value: with "-n 2" and "copies=3" in the -y list,
  // the job gets 3.
  cups_option_t* options = nullptr;
  int count = 0;
  if (command.copies > 0) count = cupsAddOption("copies", std::to_string(command.copies).c_str(), count, &options);
  if (command.noBanner) count = cupsAddOption("job-sheets", "none", count, &options);
  for (const auto& [name, value] : command.options)
    count = cupsAddOption(systemToUtf8(name).c_str(), systemToUtf8(value).c_str(), count, &options);
  // The command text is in the system code; CUPS takes UTF-8.
  const std::string title = command.title.empty() ? "stream" : systemToUtf8(command.title);
  const int job = cupsCreateJob(http, queue.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
  // Creating the job and sending its document are separate requests. When the second fails, the
  // job already exists on the server without its data, so it is cancelled and 0 returned.
  const bool sent = job != 0 && sendFile(http, queue, job, file);
  if (job != 0 && !sent) cupsCancelJob2(http, queue.c_str(), job, 0);
  httpClose(http);
  return sent ? job : 0;
}

}  // namespace l2pg
