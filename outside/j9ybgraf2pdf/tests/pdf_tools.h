// The outside tools that judge PDF files (qpdf, poppler's tools), run on
// a file and answered with their output.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tool_support.h"

namespace pdf_tools {

struct Output {
  int status = -1;
  std::string text;
};

inline Output run(const std::string& command) {
  const gdi_test::ToolResult r = gdi_test::runTool(command);
  return {r.status, r.out};
}

inline std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

inline bool exists(const std::string& path) { return std::ifstream(path).good(); }

// pdffonts' table rows below its two header lines.
inline std::string fonts(const std::string& pdf) { return run("pdffonts " + shellQuoted(pdf)).text; }

// Whether pdffonts lists fonts and marks every one embedded.
inline bool allEmbedded(const std::string& pdf) {
  std::istringstream lines(fonts(pdf));
  std::string header, rule, row;
  if (!std::getline(lines, header) || !std::getline(lines, rule)) return false;
  const size_t emb = header.find(" emb ");
  if (emb == std::string::npos) return false;
  int rows = 0;
  while (std::getline(lines, row)) {
    if (row.compare(emb + 1, 3, "yes") != 0) return false;
    ++rows;
  }
  return rows > 0;
}

// pdfinfo's page count and the size line of a page ("595.27 x 841.88").
inline int pages(const std::string& pdf) {
  const std::string info = run("pdfinfo " + shellQuoted(pdf)).text;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}
inline std::string pageSize(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  const std::string info = run("pdfinfo -f " + p + " -l " + p + " " + shellQuoted(pdf)).text;
  const size_t at = info.find("Page" + std::string(5 - p.size(), ' ') + p + " size:");
  if (at == std::string::npos) return "";
  const size_t start = info.find_first_not_of(' ', info.find(':', at) + 1);
  return info.substr(start, info.find(" pts", start) - start);
}

// The words of pdftotext -raw: blanks and U+3000 break words.
inline std::string words(const std::string& pdf) {
  std::string text = run("pdftotext -raw -enc UTF-8 " + shellQuoted(pdf) + " -").text;
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r') {
      flush();
    } else if (text.compare(i, 3, "\xE3\x80\x80") == 0) {
      flush();
      i += 2;
    } else {
      word += static_cast<char>(c);
    }
  }
  flush();
  return out;
}

#ifdef PDF_TOOLS_DIR
// The form objects ("12 0") that each of the pages shows, its own and
// those they name (page_forms.py beside this header reads qpdf --json), kept
// when every page shows them; empty when the file has another page count.
inline std::set<std::string> formsOnEveryPage(const std::string& pdf, size_t pages) {
  const Output listed =
      run("/usr/bin/python3 " + shellQuoted(std::string(PDF_TOOLS_DIR) + "/page_forms.py") + " " + shellQuoted(pdf));
  std::istringstream lines(listed.text);
  std::vector<std::set<std::string>> perPage;
  for (std::string line; std::getline(lines, line);) {
    std::set<std::string> forms;
    for (size_t at = 0; at < line.size();) {
      const size_t end = std::min(line.find(" R", at), line.size());
      forms.insert(line.substr(at, end - at));
      at = end + 3;
    }
    perPage.push_back(forms);
  }
  if (listed.status != 0 || perPage.size() != pages) return {};
  std::set<std::string> common = perPage[0];
  for (const std::set<std::string>& page : perPage) {
    std::set<std::string> both;
    for (const std::string& f : page) {
      if (common.count(f)) both.insert(f);
    }
    common = both;
  }
  return common;
}
#endif

}  // namespace pdf_tools
