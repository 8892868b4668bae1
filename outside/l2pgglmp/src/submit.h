// Hands a finished stream file to CUPS as its print command text asks.
#pragma once

#include <string>

#include "print_command.h"
#include "settings.h"

namespace l2pg {

// The job's number, or 0 when the server, the queue or the transfer
// failed. `file` is the output file's name as the caller gave it.
int submitStream(const Settings& settings, const PrintCommand& command, const std::string& printerName,
                 const std::string& file);

}  // namespace l2pg
