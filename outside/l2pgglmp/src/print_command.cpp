#include "print_command.h"

#include <cstdlib>

namespace l2pg {
namespace {

bool startsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The word at `at` (up to the next blank).
std::string wordAt(const std::string& text, size_t* at) {
  const size_t end = std::min(text.find(' ', *at), text.size());
  std::string word = text.substr(*at, end - *at);
  *at = end;
  return word;
}

// Where the value of an option ends: the blank before the next option
// (" -" followed by a letter), or the end.
size_t valueEnd(const std::string& text, size_t from) {
  for (size_t at = text.find(" -", from); at != std::string::npos; at = text.find(" -", at + 1)) {
    const char c = at + 2 < text.size() ? text[at + 2] : '\0';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return at;
  }
  return text.size();
}

void splitOptions(const std::string& list, PrintCommand* command) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string word = list.substr(at, comma - at);
    const size_t equals = word.find('=');
    if (equals != std::string::npos && equals > 0)
      command->options.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    else if (!word.empty())
      command->ignored.push_back(word);
    at = comma + 1;
  }
}

}  // namespace

PrintCommand parsePrintCommand(const std::string& text) {
  PrintCommand command;
  size_t at = startsWith(text, 0, "lp ") ? 3 : 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
    } else if (startsWith(text, at, "-o ")) {
      at += 3;
      const std::string word = wordAt(text, &at);
      if (word == "nobanner")
        command.noBanner = true;
      else
        command.ignored.push_back("-o " + word);
    } else if (startsWith(text, at, "-n ")) {
      at += 3;
      command.copies = std::atoi(wordAt(text, &at).c_str());
    } else if (startsWith(text, at, "-d ")) {
      at += 3;
      command.destination = wordAt(text, &at);
    } else if (startsWith(text, at, "-y op=")) {
      // The option text runs to the "/kol5" before the next option.
      const size_t start = at + 6;
      const size_t end = valueEnd(text, start);
      std::string list = text.substr(start, end - start);
      if (list.size() >= 5 && list.compare(list.size() - 5, 5, "/kol5") == 0) list.resize(list.size() - 5);
      splitOptions(list, &command);
      at = end;
    } else if (startsWith(text, at, "-t '")) {
      // The title runs to the quote that a blank and the next option
      // follow, else to the last quote.
      const size_t start = at + 4;
      size_t quote = start;
      for (quote = text.find("' -", start); quote != std::string::npos; quote = text.find("' -", quote + 1))
        if (valueEnd(text, quote + 1) == quote + 1) break;
      if (quote == std::string::npos) quote = text.rfind('\'');
      if (quote == std::string::npos || quote < start) quote = text.size();
      command.title = text.substr(start, quote - start);
      at = std::min(quote + 1, text.size());
    } else if (startsWith(text, at, "-s") || startsWith(text, at, "-c")) {
      wordAt(text, &at);
    } else {
      command.ignored.push_back(wordAt(text, &at));
    }
  }
  return command;
}

}  // namespace l2pg
