// The tables of cases that the table libraries' tests run through the front
// end: whole conversions with their results, calls that stop at a character,
// and the extended routines with an extension block (and a memory table)
// attached to the descriptor.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "joq_api.h"

namespace joqtest {

// The two bytes of a double-byte code, lead first.
inline Bytes two(int code) { return Bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

// The pair exception entries of one of the front end's tables, source to target.
inline std::map<int, int> exceptionEntries(const char* name) {
  HMODULE fe = LoadLibraryA("Q9TVICNV");
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(fe, FindResourceExA(fe, RT_RCDATA, name, 0x411))));
  std::map<int, int> m;
  for (; p && (p[0] | p[1]); p += 4) m[(p[0] << 8) | p[1]] = (p[2] << 8) | p[3];
  return m;
}

// VUD text without its shift codes.
inline Bytes withoutShifts(const Bytes& vud) {
  Bytes s;
  for (char c : vud) {
    if (c != 0x28 && c != 0x29) s += c;
  }
  return s;
}

// The offending length that the last call stored in the descriptor.
inline LONG errlenOf(joqdesc cd) {
  auto* st = static_cast<joqstate*>(GlobalLock(static_cast<HGLOBAL>(cd)));
  const LONG n = static_cast<LONG>(st->errlen);
  GlobalUnlock(static_cast<HGLOBAL>(cd));
  return n;
}

// A whole conversion on a fresh descriptor and what it gives.
struct Case {
  const char* to;
  const char* from;
  Bytes in;
  Bytes out;  // with the closing sequence when the run closes the text
  LONG result;
};

inline void expectCases(std::initializer_list<Case> cases, bool close = true) {
  for (const Case& c : cases) {
    const Step s = convert(c.to, c.from, c.in, close);
    EXPECT_EQ(s.result, c.result) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << c.from << " to " << c.to << ": " << hex(c.in);
  }
}

// One call with room output bytes that stops at a character: its error,
// the input it consumed and the output it wrote before.
struct Stop {
  const char* to;
  const char* from;
  Bytes in;
  DWORD room;
  LONG error;
  DWORD consumed;
  Bytes out;
};

// The same with the offending length the call stores.
struct Failure {
  const char* to;
  const char* from;
  Bytes in;
  DWORD room;
  LONG error;
  DWORD errlen;
  DWORD consumed;
  Bytes out;
};

template <class Stopping>
void expectStops(std::initializer_list<Stopping> cases) {
  for (const Stopping& c : cases) {
    Descriptor d(c.to, c.from);
    const Step s = step(d.get(), c.in, c.room);
    EXPECT_EQ(s.result, -1) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
    if constexpr (requires { c.errlen; }) {
      EXPECT_EQ(errlenOf(d.get()), static_cast<LONG>(c.errlen)) << hex(c.in);
    }
    EXPECT_EQ(c.in.size() - s.inLeft, c.consumed) << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << hex(c.in);
  }
}

// ---- the extended routines ----------------------------------------------

// A memory block freed at the end of its scope.
struct Global {
  HGLOBAL handle = nullptr;
  ~Global() {
    if (handle) GlobalFree(handle);
  }
};

// A descriptor with an extension block attached; set fills the block first,
// a non-empty table becomes its memory table. The blocks outlive the
// descriptor, which is closed first.
class Extended {
 public:
  Extended(const char* to, const char* from, const std::function<void(joqext&)>& set,
           std::initializer_list<joqudent> table = {})
      : d_(to, from) {
    if (table.size()) {
      list_.handle = GlobalAlloc(GHND, table.size() * sizeof(joqudent));
      std::copy(table.begin(), table.end(), static_cast<joqudent*>(GlobalLock(list_.handle)));
      GlobalUnlock(list_.handle);
    }
    auto* x = static_cast<joqext*>(GlobalLock(block_.handle));
    if (list_.handle) {
      x->memfmt = 1;
      x->memmode = 1;
      x->memdef = list_.handle;
      x->memcount = static_cast<DWORD>(table.size());
    }
    set(*x);
    GlobalUnlock(block_.handle);
    EXPECT_EQ(attach(d_.get(), block_.handle), 0);
  }
  joqdesc get() const { return d_.get(); }
  // Sets the master control and UDEFCTL of the descriptor's user area.
  void userControl(BYTE masterctl, BYTE udefctl) {
    auto* st = static_cast<joqstate*>(GlobalLock(static_cast<HGLOBAL>(get())));
    st->udarea->masterctl = masterctl;
    st->udarea->udefctl = udefctl;
    GlobalUnlock(static_cast<HGLOBAL>(get()));
  }

 private:
  Global block_{GlobalAlloc(GHND, sizeof(joqext))};
  Global list_;
  Descriptor d_;
};

// One call of an extended routine with 64 output bytes.
struct ExtCase {
  const char* to;
  const char* from;
  LONG substmode;
  LONG specmode;
  Bytes in;
  Bytes out;    // without the closing sequence
  LONG result;  // -1: failed with error and errlen
  LONG error = 0;
  DWORD errlen = 0;
};

// The caller's substitutes a test gives its extension blocks: one pair for
// the routines into VUD, one for those out of it.
struct Substitutes {
  BYTE intoVudSingle;
  BYTE intoVudDouble[2];
  BYTE outOfVudSingle;
  BYTE outOfVudDouble[2];
};

// Runs the cases with the substitutes and table; udefctl other than
// JOQ_UDEF_UNSET sets the descriptor's user-area control first.
inline void expectExtended(const Substitutes& subst, std::initializer_list<ExtCase> cases,
                           std::initializer_list<joqudent> table = {}, BYTE masterctl = 0,
                           BYTE udefctl = JOQ_UDEF_UNSET) {
  for (const ExtCase& c : cases) {
    const bool intoVud = std::string(c.to).rfind("VUD", 0) == 0;
    Extended d(
        c.to, c.from,
        [&](joqext& x) {
          x.substmode = c.substmode;
          x.specmode = c.specmode;
          x.sbsubst = intoVud ? subst.intoVudSingle : subst.outOfVudSingle;
          x.dbsubst[0] = intoVud ? subst.intoVudDouble[0] : subst.outOfVudDouble[0];
          x.dbsubst[1] = intoVud ? subst.intoVudDouble[1] : subst.outOfVudDouble[1];
        },
        table);
    if (udefctl != JOQ_UDEF_UNSET) d.userControl(masterctl, udefctl);
    const Step s = step(d.get(), c.in, 64);
    const auto what = [&] {
      return std::string(c.from) + " to " + c.to + " " + std::to_string(c.substmode) + "/" +
             std::to_string(c.specmode) + ": " + hex(c.in);
    };
    EXPECT_EQ(s.result, c.result) << what();
    EXPECT_EQ(hex(s.out), hex(c.out)) << what();
    if (c.result < 0) {
      EXPECT_EQ(s.error, c.error) << what();
      EXPECT_EQ(errlenOf(d.get()), static_cast<LONG>(c.errlen)) << what();
    }
  }
}

}  // namespace joqtest
