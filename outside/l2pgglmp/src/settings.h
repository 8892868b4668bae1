// The stream library's settings, read from the registry key
// HKLM\SOFTWARE\Orvane\ZUN2000\StreamLibrary at each stream's start.
#pragma once

#include <string>

#include "w32base/types.h"

namespace l2pg {

struct Settings {
  bool submit = false;          // "Submit" 1: finished files go to the print system
  DWORD capabilities = 0xBD;    // "Capabilities": what minqqkv answers
  std::string cupsServer;       // "CUPS Server": a host or socket; empty: the client's default
  std::string overlayFolder;    // "Overlay Folder": where page overlays are looked up
};

Settings readSettings();

}  // namespace l2pg
