// What the font-embedding tests share: the fonts that the generator writes
// (once a test process, into its home), the outside judges (fontTools
// through font_oracle.py, fc-scan, iconv), and byte helpers.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "q9tvalog/log_reader.h"
#include "q9tvttem/q9tvttem.h"

namespace fonts {

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command; its standard output (the test fails on a non-zero exit).
inline std::string run(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string python(const std::string& script, const std::string& arguments) {
  return run("/usr/bin/python3 " + shellQuote(std::string(ZUN_TEST_SOURCE_DIR) + "/tests/" + script) + " " + arguments);
}

// The generated fonts, made at first use in the test's home.
inline const std::string& folder() {
  static const std::string made = [] {
    const std::string dir = std::string(std::getenv("ZUN_HOME")) + "/test-fonts";
    python("font_generator.py", "fixtures " + shellQuote(dir));
    return dir;
  }();
  return made;
}

inline std::string font(const std::string& name) { return folder() + "/" + name; }

// The collection of two IPA fonts (14 MB), made when a test first asks.
inline std::string ipaPair() {
  static const bool made = [] {
    python("font_generator.py", "ipa_pair " + shellQuote(folder()));
    return true;
  }();
  (void)made;
  return font("ipa_pair.ttc");
}

// A path for a test's output (removed first).
inline std::string output(const std::string& name) {
  const std::string dir = std::string(std::getenv("ZUN_HOME")) + "/test-output";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir + "/" + name);
  return dir + "/" + name;
}

inline const char* kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

// UTF-8 to code page 932, by iconv (not by the layer under test).
inline std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("not in code page 932: " + utf8);
  out.resize(out.size() - outLeft);
  return out;
}

inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline unsigned be16(const std::string& b, size_t at) {
  return unsigned(static_cast<unsigned char>(b[at])) << 8 | static_cast<unsigned char>(b[at + 1]);
}
inline unsigned long be32(const std::string& b, size_t at) {
  return (unsigned long)be16(b, at) << 16 | be16(b, at + 2);
}
inline void putBe16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v);
}
inline void putBe32(std::string& b, size_t at, unsigned long v) {
  putBe16(b, at, static_cast<unsigned>(v >> 16));
  putBe16(b, at + 2, static_cast<unsigned>(v & 0xFFFF));
}

// The directory entry of tag in the font that starts at start: its byte
// position in the file, or npos.
inline size_t directoryEntry(const std::string& b, const std::string& tag, size_t start = 0) {
  const unsigned n = be16(b, start + 4);
  for (unsigned i = 0; i < n; ++i) {
    if (b.compare(start + 12 + 16 * i, 4, tag) == 0) return start + 12 + 16 * i;
  }
  return std::string::npos;
}

// The texts of the records written since the log was last cleared.
inline std::vector<std::string> loggedTexts() {
  std::vector<std::string> texts;
  for (const auto& r : qalg::readOperationLog()) {
    for (const auto& v : r.values) {
      if (v.type == "STRI") texts.push_back(v.text);
    }
  }
  return texts;
}

inline bool logged(const std::string& text) {
  for (const auto& t : loggedTexts()) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether a record holds the text (or a text that contains it) and the
// code as one of its numbers.
inline bool loggedCode(const std::string& text, int code) {
  for (const auto& r : qalg::readOperationLog()) {
    bool hasText = false, hasCode = false;
    for (const auto& v : r.values) {
      if (v.type == "STRI" && v.text.find(text) != std::string::npos) hasText = true;
      if (v.type == "4BYT" && v.number == static_cast<uint32_t>(code)) hasCode = true;
    }
    if (hasText && hasCode) return true;
  }
  return false;
}

}  // namespace fonts
