// Streams written through the library's entries, and the outside tools
// that judge them (ghostscript, poppler's tools).
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "l2pgglmp/l2pgglmp.h"
#include "w32base/w32base.h"

namespace stream_test {

struct ToolOutput {
  int status = -1;
  std::string text;
};

// Runs a Linux tool. Once the layer has set up the process's environment
// (the bitmap converter's temporary file does), TEMP and TMP hold Windows
// paths, in which ghostscript cannot make its temporary files: the tools
// run without them.
inline ToolOutput run(const std::string& command) {
  ToolOutput r;
  FILE* p = popen(("unset TEMP TMP; " + command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.text.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return std::ifstream(path).good(); }

inline std::string folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp");
}

// The library's entries, bound by name as the back-end binds them.
class Library {
 public:
  Library() {
    module_ = LoadLibraryA("l2pgglmp.dll");
    if (!module_) return;
    for (int i = 0; i < kQkEntries; ++i) entries_[i] = reinterpret_cast<void*>(GetProcAddress(module_, kQkEntryNames[i]));
  }
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  bool loaded() const { return module_ != nullptr; }
  bool bound(QkEntry e) const { return entries_[e] != nullptr; }
  template <class F>
  F entry(QkEntry e) const {
    return reinterpret_cast<F>(entries_[e]);
  }

 private:
  HMODULE module_ = nullptr;
  void* entries_[kQkEntries] = {};
};

// Tag and length lists, as the back-end builds them.
class TagList {
 public:
  TagList() : bytes_(4, 0) {}
  TagList& add(WORD tag, const void* value, size_t length) {
    const size_t padded = (length + 3) & ~size_t(3);
    const WORD head[2] = {tag, WORD(padded)};
    const BYTE* h = reinterpret_cast<const BYTE*>(head);
    bytes_.insert(bytes_.end(), h, h + 4);
    const BYTE* v = static_cast<const BYTE*>(value);
    bytes_.insert(bytes_.end(), v, v + length);
    bytes_.resize(bytes_.size() + padded - length, 0);
    return *this;
  }
  TagList& text(WORD tag, const std::string& t) { return add(tag, t.data(), t.size()); }
  TagList& bytes(WORD tag, std::vector<BYTE> v) { return add(tag, v.data(), v.size()); }
  std::vector<BYTE> finish() const {
    std::vector<BYTE> out = bytes_;
    const DWORD total = DWORD(out.size());
    std::memcpy(out.data(), &total, 4);
    out.resize(std::max<size_t>(out.size(), 2048), 0);
    return out;
  }

 private:
  std::vector<BYTE> bytes_;
};

// A text attribute list: size, faces, pitch and colour.
inline std::vector<BYTE> attributes(WORD size, const char* single, const char* doubleByte, WORD pitch,
                                    WORD colour = 0) {
  std::vector<BYTE> v(4, 0);
  auto put = [&](WORD w) {
    v.push_back(BYTE(w));
    v.push_back(BYTE(w >> 8));
  };
  auto putPointer = [&](const void* p) {
    const BYTE* b = reinterpret_cast<const BYTE*>(&p);
    v.insert(v.end(), b, b + sizeof p);
  };
  put(QK_TEXT_SIZE), put(3), put(size);
  put(QK_TEXT_FACES), putPointer(single), putPointer(doubleByte);
  put(QK_TEXT_PITCH), put(3), put(pitch);
  put(QK_TEXT_COLOUR), put(colour);
  const WORD head[2] = {WORD(v.size()), 4};
  std::memcpy(v.data(), head, 4);
  return v;
}

inline std::vector<BYTE> textRequest(LONG x, LONG y, const std::string& codes) {
  std::vector<BYTE> v(12);
  const LONG head[3] = {x, y, LONG(codes.size())};
  std::memcpy(v.data(), head, 12);
  v.insert(v.end(), codes.begin(), codes.end());
  return v;
}

}  // namespace stream_test
