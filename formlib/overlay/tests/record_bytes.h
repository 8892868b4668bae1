// Test helpers of the overlay records: records built byte by byte.
#pragma once

#include <initializer_list>
#include <vector>

#include "q9tvovl1/overlay_records.h"

namespace ovltest {

using Bytes = std::vector<BYTE>;

// A record of class cls with the given body (length field under 31).
inline Bytes rec(unsigned cls, Bytes body) {
  Bytes r{static_cast<BYTE>(cls >> 8), static_cast<BYTE>((cls & 0xE0) | body.size())};
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace ovltest
