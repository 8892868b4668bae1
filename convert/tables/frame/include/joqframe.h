// The frame that every conversion routine of the table libraries follows:
// the working copy of a call with write-back, class and single-byte maps,
// the VUD shift codes written only when the width changes, the pair
// exception table and substitution lists, the user-character table lookups,
// and the extension block's substitution and double-byte forms.
#pragma once

#include <cstdint>
#include <cstring>

#include "joq.h"

namespace joqframe {

// The VUD shift codes and control pairs.
inline constexpr BYTE kVudShiftOut = 0x29;
inline constexpr BYTE kVudControl = 0x30;
inline constexpr BYTE kVudNarrowOpen = 0xC0;
inline constexpr BYTE kVudNarrowClose = 0xC1;

// One routine call: working copies of the caller's positions and counts,
// written back on success and on failure alike.
class Call {
 public:
  Call(joqstate* state, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);

  joqstate& state() { return *state_; }
  bool atEnd() const { return inleft_ == 0; }
  DWORD inputLeft() const { return inleft_; }
  BYTE peek(DWORD at = 0) const { return in_[at]; }
  bool room(DWORD bytes) const { return outleft_ >= bytes; }
  // True when bytes more fit; else fails (error 7, lengthOnFail) and false.
  bool ensureRoom(DWORD bytes, DWORD lengthOnFail) {
    if (room(bytes)) return true;
    fail(JOQ_E2BIG, lengthOnFail);
    return false;
  }
  void put(BYTE b) {
    *out_++ = b;
    --outleft_;
  }
  void consume(DWORD bytes) {
    in_ += bytes;
    inleft_ -= bytes;
  }
  void countSubstitution() { ++state_->substcount; }

  // The positions as they stand, for a routine's direct loop over the
  // characters that need no more than a table lookup; advance() moves past
  // what such a loop consumed and wrote.
  const BYTE* input() const { return in_; }
  BYTE* output() const { return out_; }
  DWORD outputLeft() const { return outleft_; }
  void advance(DWORD consumed, DWORD written) {
    in_ += consumed;
    inleft_ -= consumed;
    out_ += written;
    outleft_ -= written;
  }

  // The whole input was converted: errlen 0, write back, the count.
  LONG finish();
  // Stops on the character at the input position: errnum and errlen set,
  // everything written back as it stands, -1.
  LONG fail(LONG error, DWORD length);

 private:
  void writeBack();

  joqstate* state_;
  const BYTE** inRef_;
  DWORD* inleftRef_;
  BYTE** outRef_;
  DWORD* outleftRef_;
  const BYTE* in_;
  DWORD inleft_;
  BYTE* out_;
  DWORD outleft_;
};

// The caller's buffers as a routine's direct loop walks them: in and out
// move on from where the call stands, and what they passed over is handed
// back to the call when the walk ends.
class DirectWalk {
 public:
  explicit DirectWalk(Call& call)
      : call_(call),
        start_(call.input()),
        outStart_(call.output()),
        end(start_ + call.inputLeft()),
        outEnd(outStart_ + call.outputLeft()),
        in(start_),
        out(outStart_) {}
  ~DirectWalk() { call_.advance(static_cast<DWORD>(in - start_), static_cast<DWORD>(out - outStart_)); }
  DirectWalk(const DirectWalk&) = delete;
  DirectWalk& operator=(const DirectWalk&) = delete;

  std::ptrdiff_t inputLeft() const { return end - in; }
  std::ptrdiff_t room() const { return outEnd - out; }

 private:
  Call& call_;
  const BYTE* const start_;
  BYTE* const outStart_;

 public:
  const BYTE* const end;
  const BYTE* const outEnd;
  const BYTE* in;
  BYTE* out;
};

// The class of byte b in a class map (256 little-endian 16-bit classes).
inline WORD classOf(const BYTE* map, BYTE b) { return static_cast<WORD>(map[2 * b] | (map[2 * b + 1] << 8)); }

// ---- ASCII runs ---------------------------------------------------------
// A routine's direct loop copies runs of bytes below 0x80 in blocks when
// each of them converts to itself: unchanged(b) for every one. Asked once a
// call, and only of inputs long enough to repay the 128 questions.
inline constexpr DWORD kAsciiRunInput = 256;
template <class Unchanged>
bool asciiUnchanged(DWORD inputLeft, Unchanged unchanged) {
  if (inputLeft < kAsciiRunInput) return false;
  for (unsigned b = 0; b < 0x80; ++b)
    if (!unchanged(static_cast<BYTE>(b))) return false;
  return true;
}
// Copies the bytes below 0x80 at in to out, eight at a time, at most limit
// of them; the count copied (a multiple of eight; the rest of a run goes
// byte by byte).
inline std::size_t copyAsciiRun(const BYTE* in, BYTE* out, std::size_t limit) {
  std::size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t v;
    std::memcpy(&v, in + n, 8);
    if (v & 0x8080808080808080ull) break;
    std::memcpy(out + n, &v, 8);
  }
  return n;
}

// A 16-bit little-endian word at byte offset at.
inline WORD wordLE(const BYTE* p, std::size_t at) { return static_cast<WORD>(p[at] | (p[at + 1] << 8)); }
// A 16-bit big-endian code at byte offset at.
inline WORD codeBE(const BYTE* p, std::size_t at) { return static_cast<WORD>((p[at] << 8) | p[at + 1]); }

// The parts of a pair exception table that a routine reads in one call; each
// routine gives the offsets it holds for its table.
struct PairTable {
  const BYTE* entries = nullptr;    // 4-byte entries, sorted, zero-ended
  const BYTE* leadIndex = nullptr;  // 256 LE entry numbers by lead byte
  const BYTE* list = nullptr;       // 2-byte codes, zero-ended
  const BYTE* listIndex = nullptr;  // 256 LE positions by lead byte
};
PairTable pairTableAt(const BYTE* table, std::size_t leadIndexAt, std::size_t listAt = 0, std::size_t listIndexAt = 0);

// Looks the code (lead, trail) up: walks the run of lead from its index; true
// with the target code when an entry holds it.
bool lookupPair(const PairTable& table, BYTE lead, BYTE trail, WORD* target);
// True when the substitution list holds the code: scanned from its start, or
// walked from its list index when the table has one.
bool listed(const PairTable& table, BYTE lead, BYTE trail);

// ---- VUD output -------------------------------------------------------
// Writes the shift-out code when the state is inside a double-byte run.
// False (with error 7 and length stored by call.fail) when it does not fit.
bool leaveDoubleByte(Call& call, DWORD lengthOnFail);
// Writes the shift-in byte when the state is in single-byte mode; closes a
// narrow-form run (0x30 0xC1) when one is open.
bool enterDoubleByte(Call& call, DWORD lengthOnFail);
// A single byte into VUD: shift-out when needed, then the byte. Each writer
// returns false after call.fail (error 7, lengthOnFail) when a byte does not
// fit; what was written before stays written.
bool putVudSingle(Call& call, BYTE b, DWORD lengthOnFail);
// A real double byte into VUD: shift-in (or closing the narrow run) first.
bool putVudDouble(Call& call, WORD code, DWORD lengthOnFail);
// A single-byte character written as a VUD double byte in the narrow form
// (shift-in, 0x30 0xC0 when not yet open, then the code).
bool putVudNarrow(Call& call, WORD code, DWORD lengthOnFail);

// True when the extension asks for the narrow form (specmode 4): the
// target's single-byte characters written as VUD double bytes.
inline bool narrowForm(const joqext* ext) { return ext && ext->specmode == 4; }
// The VUD double byte of b in the extension's table (0: VUDDVTBL, 1: the
// EBCDIC table), 0 when the table has none (a high byte of 0).
WORD vudCode(const joqext* ext, int table, BYTE b);

// ---- substitution -----------------------------------------------------
// What a routine does with a character that has no mapping.
enum class Substitute {
  Plain,       // the state's substitute byte (basic routines, other modes)
  CallerByte,  // the caller's single-byte substitute
  Drop,        // consume and count, nothing written
  Fail,        // error 50
  CallerCode,  // the caller's double-byte substitute sequence
};
// The mode for a single-byte and for a double-byte character; basic routines
// pass no extension block.
Substitute singleByteSubstitute(const joqext* ext);
Substitute doubleByteSubstitute(const joqext* ext);
// The caller's substitute sequence: its bytes up to the first zero, at most 2.
DWORD callerSequence(const joqext* ext, BYTE out[2]);

// ---- user-character tables --------------------------------------------
// The table an extended routine searches in this call: the extension's
// merged table when a table mode asks for one, else the system-wide table
// when UDEFCTL is not UNUSE, else none.
const joqudtbl* chooseUserTable(const joqstate& state);
// The entry that the index of class idx gives for key, when one of the
// class bits holds entries and the entry's source byte at `at` is key.
inline const joqudent* findIndexed(const joqudtbl* table, unsigned bits, int idx, BYTE key, int at = 0) {
  if (!table || !(table->classbits & bits)) return nullptr;
  const DWORD i = table->index[idx][key];
  if (i < table->start[idx] || i >= table->total || table->entries[i].source[at] != key) return nullptr;
  return &table->entries[i];
}
// A single byte through the class-1 index (any of classes 1-3 present).
const joqudent* findSingle(const joqudtbl* table, BYTE b);
// A two-byte key in class cls: the run of the first byte, then a binary
// search on the second.
const joqudent* findDouble(const joqudtbl* table, int cls, BYTE first, BYTE second);
// A three-byte EUC code (SS3 b2 b3) in class 5: the run of b2 through the
// class-5 index, then a binary search on b3.
const joqudent* findThreeByte(const joqudtbl* table, BYTE b2, BYTE b3);

// How an entry of the user table is applied.
enum class EntryAction { SingleByte, Kana, DoubleByte, ThreeBytes, NoMapping, Delete, Invalid };
EntryAction entryAction(const joqudent& entry);

// The ONLY restriction: a user-area character that the table lacks is
// substituted instead of converted by the area arithmetic.
bool onlyUserTable(const joqstate& state);

// ---- single-byte targets ----------------------------------------------
// Writes b for the source character of len bytes and consumes it; false
// after call.fail (error 7, len) when it does not fit.
inline bool putSingle(Call& call, BYTE b, DWORD len) {
  if (!call.ensureRoom(1, len)) return false;
  call.put(b);
  call.consume(len);
  return true;
}
// A character of len bytes that the target has no form for, substituted by
// one byte: the state's substitute byte without an extension, else by the
// extension's mode error 50, dropped (consumed), or the caller's single
// byte (modes 1 and 5). write(b) writes the byte and consumes the
// character (false after call.fail). Counted unless it fails.
template <class Write>
bool substituteByByte(Call& call, const joqext* ext, bool doubleByte, DWORD len, Write write) {
  // The basic routines pass no extension and need not ask for the mode.
  const Substitute how = !ext ? Substitute::Plain : doubleByte ? doubleByteSubstitute(ext) : singleByteSubstitute(ext);
  BYTE b = call.state().substbyte;
  switch (how) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, len), false;
    case Substitute::Drop:
      call.consume(len);
      call.countSubstitution();
      return true;
    case Substitute::CallerByte:
    case Substitute::CallerCode:
      b = ext->sbsubst;
      break;
    case Substitute::Plain:
      break;
  }
  if (!write(b)) return false;
  call.countSubstitution();
  return true;
}
// The same into a single-byte target: the byte as it stands. Written out
// rather than through substituteByByte: it runs for every double byte of a
// text, and the lambda form measured a fifth slower there.
inline bool substituteIntoSingle(Call& call, const joqext* ext, bool doubleByte, DWORD len) {
  const Substitute how = !ext ? Substitute::Plain : doubleByte ? doubleByteSubstitute(ext) : singleByteSubstitute(ext);
  bool ok = true;
  switch (how) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, len), false;
    case Substitute::Drop:
      call.consume(len);
      break;
    case Substitute::CallerByte:
    case Substitute::CallerCode:
      ok = putSingle(call, ext->sbsubst, len);
      break;
    case Substitute::Plain:
      ok = putSingle(call, call.state().substbyte, len);
      break;
  }
  if (ok) call.countSubstitution();
  return ok;
}
// A user-table entry applied for a single-byte target: its single byte
// (kana too), error 50 for no mapping, nothing for a deletion, error 54
// for any other action.
inline bool entryIntoSingle(Call& call, const joqudent& entry, DWORD len) {
  switch (entryAction(entry)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      return putSingle(call, entry.target[0], len);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, len), false;
    case EntryAction::Delete:
      call.consume(len);
      return true;
    default:
      return call.fail(JOQ_EBADENT, len), false;
  }
}

}  // namespace joqframe
