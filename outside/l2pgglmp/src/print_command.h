// The print command text of a stream (an lp command line), read as data:
// it is never run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace l2pg {

struct PrintCommand {
  std::string destination;  // -d
  int copies = 0;           // -n; 0: not given
  bool noBanner = false;    // -o nobanner
  std::string title;        // -t 'TITLE'
  std::vector<std::pair<std::string, std::string>> options;  // -y op=NAME=VALUE,.../kol5
  std::vector<std::string> ignored;  // words of -y that are no name=value, and unknown options
};

PrintCommand parsePrintCommand(const std::string& text);

}  // namespace l2pg
