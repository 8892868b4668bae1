// Reading overlay records field by field for the decoders.
#pragma once

#include "q9tvovl1/overlay_decoders.h"
#include "q9tvovl1/overlay_records.h"

namespace fodecode {

constexpr unsigned kOption = 0x6020;

inline unsigned be16(const BYTE* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
inline int sbe16(const BYTE* p) { return static_cast<SHORT>(be16(p)); }
inline DWORD be32(const BYTE* p) { return static_cast<DWORD>(be16(p)) << 16 | be16(p + 2); }
inline DWORD le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
inline WORD le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

inline int pack(const SHORT pt[2]) {
  return static_cast<int>(static_cast<WORD>(pt[0]) | static_cast<DWORD>(static_cast<WORD>(pt[1])) << 16);
}
inline int pack(int x, int y) {
  return static_cast<int>(static_cast<WORD>(x) | static_cast<DWORD>(static_cast<WORD>(y)) << 16);
}

// The record at the stream position: its class, its bytes (the bytes left
// for a record whose length only its renderer knows).
struct Record {
  const BYTE* p = nullptr;
  unsigned cls = 0;
  int size = 0;
  bool measured = false;  // length not given by the record itself
  bool has(int end) const { return end <= size; }
  unsigned sub() const { return p[2]; }  // sub-kind byte of the 0x6020 records
};

// Skips fillers and reads the next record; 0, or the error of foreadclassid.
int nextRecord(const BYTE** stream, int* left, Record* r);
// A record the caller vouches for: its size from its own length fields.
Record vouchedRecord(const BYTE* p);

inline void consume(const BYTE** stream, int* left, int n) {
  *stream += n;
  *left -= n;
}

inline bool validResolution(int resolution) { return resolution > 0 && resolution <= 14400; }

}  // namespace fodecode
