// The connection to a CUPS server that the queue listing and the jobs share.
#pragma once

#include <cups/cups.h>

#include <string>

namespace zun::spool {

// A server given as host[:port] or a socket path; empty: libcups's default.
// Null when the server cannot be reached within the time-out.
http_t* connectCups(const std::string& server, int timeoutMs);

}  // namespace zun::spool
