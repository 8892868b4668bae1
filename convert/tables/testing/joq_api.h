// The front end as the table libraries' tests reach it: loaded by name,
// descriptors opened by code-set names, conversions run to their end or to
// their first failure, and the C library's iconv and outside tools as the
// judges of the results.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "joq.h"
#include "w32base/w32base.h"

namespace joqtest {

using Bytes = std::string;

struct Api {
  joq_iconv_open_fn open = nullptr;
  joq_iconv_fn conv = nullptr;
  joq_iconv_close_fn close = nullptr;
  joq_iconv_error_fn error = nullptr;
};

template <class F>
F bind(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

inline Api& api() {
  static Api a = [] {
    HMODULE m = LoadLibraryA("Q9TVICNV");
    Api x;
    x.open = bind<joq_iconv_open_fn>(m, "iconv_open");
    x.conv = bind<joq_iconv_fn>(m, "iconv");
    x.close = bind<joq_iconv_close_fn>(m, "iconv_close");
    x.error = bind<joq_iconv_error_fn>(m, "iconv_error");
    return x;
  }();
  return a;
}

// An open descriptor, closed at the end of the scope.
class Descriptor {
 public:
  Descriptor(const char* to, const char* from) : cd_(api().open(to, from)) {}
  ~Descriptor() {
    if (ok()) api().close(cd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool ok() const { return cd_ != JOQ_NO_DESC; }
  joqdesc get() const { return cd_; }

 private:
  joqdesc cd_;
};

// What one iconv call did.
struct Step {
  LONG result = 0;
  Bytes out;
  DWORD inLeft = 0;
  LONG error = 0;
};

inline Step step(joqdesc cd, const Bytes& in, DWORD room) {
  std::vector<BYTE> out(room + 1);
  const BYTE* ip = reinterpret_cast<const BYTE*>(in.data());
  DWORD il = static_cast<DWORD>(in.size());
  BYTE* op = out.data();
  DWORD ol = room;
  Step s;
  s.result = api().conv(cd, &ip, &il, &op, &ol);
  s.out.assign(reinterpret_cast<char*>(out.data()), room - ol);
  s.inLeft = il;
  s.error = s.result < 0 ? api().error(cd) : 0;
  return s;
}

// The closing call of a text (no input): the closing sequence.
inline Bytes finish(joqdesc cd) {
  BYTE out[16];
  BYTE* op = out;
  DWORD ol = sizeof out;
  api().conv(cd, nullptr, nullptr, &op, &ol);
  return Bytes(reinterpret_cast<char*>(out), sizeof out - ol);
}

// A text converted on a fresh descriptor through an output area of room
// bytes, call after call, each resuming where the last stopped full (error
// 7 is the only failure it expects); without the closing sequence.
inline Bytes throughArea(const char* to, const char* from, Bytes in, DWORD room) {
  Descriptor d(to, from);
  Bytes out;
  for (int calls = 0; !in.empty() && calls < 100000; ++calls) {
    const Step s = step(d.get(), in, room);
    out += s.out;
    if (s.result < 0 && s.error != 7) {
      ADD_FAILURE() << from << " to " << to << " room " << room << ": error " << s.error;
      break;
    }
    in = in.substr(in.size() - s.inLeft);
  }
  return out;
}

// Converts a whole text on a fresh descriptor, with its closing sequence.
inline Step convert(const char* to, const char* from, const Bytes& in, bool close = true) {
  Descriptor d(to, from);
  EXPECT_TRUE(d.ok()) << from << " to " << to;
  if (!d.ok()) return {};
  Step s = step(d.get(), in, static_cast<DWORD>(in.size() * 4 + 16));
  if (close && s.result >= 0) s.out += finish(d.get());
  return s;
}

// The C library's conversion of a text; false when it refuses it.
inline bool glibc(const char* to, const char* from, const Bytes& in, Bytes* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(in.size() * 4 + 16);
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf.data();
  size_t ol = buf.size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (ok) out->assign(buf.data(), buf.size() - ol);
  return ok;
}

// Runs an outside tool on a text given on its standard input.
inline Bytes tool(const std::string& command, const Bytes& in) {
  char name[] = "/tmp/joqtestXXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(in.data(), 1, in.size(), f);
  fclose(f);
  Bytes out;
  if (FILE* p = popen((command + " < " + name).c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(name);
  return out;
}

inline Bytes hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  Bytes s;
  for (unsigned char c : b) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Binds an extension block to a descriptor, as iconv_ext does.
inline LONG attach(joqdesc cd, HGLOBAL ext) {
  static const auto fn = bind<joq_iconv_ext_fn>(LoadLibraryA("Q9TVICNV"), "iconv_ext");
  return fn(cd, ext);
}

// The settings of an extension block beside its memory table.
struct ExtensionSettings {
  LONG substmode = 1;
  LONG specmode = 0;
  BYTE sbmode = 0;
  BYTE sbsubst = '#';
  BYTE dbsubst[2] = {0, 0};
};

// The settings of the single-byte cases: their mode-3 tests take 0xA5 as the
// single-byte substitute.
inline ExtensionSettings singleByteSettings(LONG substmode, BYTE sbmode) {
  return {.substmode = substmode, .sbmode = sbmode, .sbsubst = static_cast<BYTE>(sbmode == 3 ? 0xA5 : '#')};
}

// An extension block with a memory table of the given entries, freed at the
// end of the scope (it must outlive the descriptors that read it).
class Extension {
 public:
  Extension(std::initializer_list<joqudent> list, const ExtensionSettings& settings) {
    entries_ = GlobalAlloc(GHND, list.size() * sizeof(joqudent));
    std::copy(list.begin(), list.end(), static_cast<joqudent*>(GlobalLock(entries_)));
    GlobalUnlock(entries_);
    block_ = GlobalAlloc(GHND, sizeof(joqext));
    joqext* e = static_cast<joqext*>(GlobalLock(block_));
    e->memmode = 1;
    e->memfmt = 1;
    e->memdef = entries_;
    e->memcount = static_cast<DWORD>(list.size());
    e->substmode = settings.substmode;
    e->specmode = settings.specmode;
    e->sbmode = settings.sbmode;
    e->sbsubst = settings.sbsubst;
    e->dbsubst[0] = settings.dbsubst[0];
    e->dbsubst[1] = settings.dbsubst[1];
    GlobalUnlock(block_);
  }
  ~Extension() {
    GlobalFree(block_);
    GlobalFree(entries_);
  }
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;
  HGLOBAL handle() const { return block_; }

 private:
  HGLOBAL entries_ = nullptr;
  HGLOBAL block_ = nullptr;
};

}  // namespace joqtest
