/*
 * Keeps the books of one conversion call and supplies the table searches and VUD writers that
 * routines are built from. Call works on its own copies of the caller's pointers and counts, which
 * finish or fail hands back. The pair and user-table searches only read their tables. The VUD
 * writers record a mode change in width and vudmode as soon as its bytes are out, so a call
 * stopped by a full buffer can be resumed without repeating a shift code.
 */
#include "joqframe.h"

namespace joqframe {

// Only the substitution count is reset here; width, vudmode and the other mode fields carry over
// from the preceding call, so a text may be converted in pieces.
Call::Call(joqstate* state, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft)
    : state_(state),
      inRef_(in),
      inleftRef_(inleft),
      outRef_(out),
      outleftRef_(outleft),
      in_(*in),
      inleft_(*inleft),
      out_(*out),
      outleft_(*outleft) {
  state_->substcount = 0;
}

void Call::writeBack() {
  *inRef_ = in_;
  *inleftRef_ = inleft_;
  *outRef_ = out_;
  *outleftRef_ = outleft_;
}

// Clears errlen but leaves errnum as it was, so success shows in the return value and not in
// errnum.
LONG Call::finish() {
  state_->errlen = 0;
  writeBack();
  return state_->substcount;
}

LONG Call::fail(LONG error, DWORD length) {
  state_->errnum = error;
  state_->errlen = length;
  writeBack();
  return -1;
}

PairTable pairTableAt(const BYTE* table, std::size_t leadIndexAt, std::size_t listAt, std::size_t listIndexAt) {
  PairTable t;
  if (!table) return t;
  t.entries = table;
  t.leadIndex = table + leadIndexAt;
  if (listAt) t.list = table + listAt;
  if (listIndexAt) t.listIndex = table + listIndexAt;
  return t;
}

// An entry is four bytes: lead, trail and a big-endian target. With the run of 0x81 holding trails
// 0x40 and 0x44, a search for 0x8145 passes both and stops at the next entry, whose lead differs.
bool lookupPair(const PairTable& table, BYTE lead, BYTE trail, WORD* target) {
  if (!table.entries) return false;
  // Entry numbers come from the index; the run ends at the first entry of
  // another lead byte (the zero entry ends every run).
  for (std::size_t n = wordLE(table.leadIndex, 2u * lead);; ++n) {
    const BYTE* e = table.entries + 4 * n;
    if (e >= table.leadIndex || e[0] != lead) return false;
    if (e[1] == trail) {
      *target = codeBE(e, 2);
      return true;
    }
  }
}

bool listed(const PairTable& table, BYTE lead, BYTE trail) {
  if (!table.list) return false;
  if (table.listIndex) {
    for (std::size_t n = wordLE(table.listIndex, 2u * lead);; ++n) {
      const BYTE* c = table.list + 2 * n;
      if (c >= table.listIndex || c[0] != lead) return false;
      if (c[1] == trail) return true;
    }
  }
  // Without an index the scan ends only at a match or at a zero lead byte, so the list needs that
  // terminator.
  for (const BYTE* c = table.list; c[0] != 0; c += 2) {
    if (c[0] == lead && c[1] == trail) return true;
  }
  return false;
}

// The shift-out ends a narrow-form run too, so no closing control pair is written before it.
bool leaveDoubleByte(Call& call, DWORD lengthOnFail) {
  joqstate& st = call.state();
  if (st.width != 2) return true;
  if (!call.ensureRoom(1, lengthOnFail)) return false;
  call.put(kVudShiftOut);
  st.width = 1;
  st.vudmode = 0;
  return true;
}

// Being in double-byte mode is not enough: an open narrow run has to be closed with its control
// pair before ordinary codes may follow.
bool enterDoubleByte(Call& call, DWORD lengthOnFail) {
  joqstate& st = call.state();
  if (st.width == 2) {
    if (st.vudmode != 1) return true;
    if (!call.ensureRoom(2, lengthOnFail)) return false;
    call.put(kVudControl);
    call.put(kVudNarrowClose);
    st.vudmode = 0;
    return true;
  }
  if (!call.ensureRoom(1, lengthOnFail)) return false;
  call.put(st.shiftin);
  st.width = 2;
  return true;
}

bool putVudSingle(Call& call, BYTE b, DWORD lengthOnFail) {
  if (!leaveDoubleByte(call, lengthOnFail)) return false;
  if (!call.ensureRoom(1, lengthOnFail)) return false;
  call.put(b);
  return true;
}

bool putVudDouble(Call& call, WORD code, DWORD lengthOnFail) {
  if (!enterDoubleByte(call, lengthOnFail)) return false;
  if (!call.ensureRoom(2, lengthOnFail)) return false;
  call.put(static_cast<BYTE>(code >> 8));
  call.put(static_cast<BYTE>(code));
  return true;
}

// From single-byte mode the first code takes five bytes: shift-in, opening pair and code. Further
// codes of the same run take two.
bool putVudNarrow(Call& call, WORD code, DWORD lengthOnFail) {
  joqstate& st = call.state();
  if (st.width != 2) {
    if (!call.ensureRoom(1, lengthOnFail)) return false;
    call.put(st.shiftin);
    st.width = 2;
  }
  if (st.vudmode != 1) {
    if (!call.ensureRoom(2, lengthOnFail)) return false;
    call.put(kVudControl);
    call.put(kVudNarrowOpen);
    st.vudmode = 1;
  }
  if (!call.ensureRoom(2, lengthOnFail)) return false;
  call.put(static_cast<BYTE>(code >> 8));
  call.put(static_cast<BYTE>(code));
  return true;
}

WORD vudCode(const joqext* ext, int table, BYTE b) {
  if (!ext || table < 0 || table > 1 || !ext->vudmap[table]) return 0;
  const WORD code = codeBE(ext->vudmap[table], 2u * b);
  return (code >> 8) ? code : 0;
}

namespace {

Substitute byMode(const joqext* ext, bool doubleByte) {
  if (!ext) return Substitute::Plain;
  switch (ext->substmode) {
    case 1:
      return Substitute::CallerByte;
    case 2:
      return Substitute::Drop;
    case 3:
      return Substitute::Fail;
    case 5:
      return doubleByte ? Substitute::CallerCode : Substitute::CallerByte;
    default:
      return Substitute::Plain;
  }
}

bool tableAsked(const joqext* ext) {
  return ext && (ext->memmode == 1 || ext->memmode == 2 || ext->filemode == 1 || ext->filemode == 2);
}

}  // namespace

Substitute singleByteSubstitute(const joqext* ext) { return byMode(ext, false); }
Substitute doubleByteSubstitute(const joqext* ext) { return byMode(ext, true); }

DWORD callerSequence(const joqext* ext, BYTE out[2]) {
  DWORD n = 0;
  if (!ext) return 0;
  while (n < 2 && ext->dbsubst[n] != 0) {
    out[n] = ext->dbsubst[n];
    ++n;
  }
  return n;
}

const joqudtbl* chooseUserTable(const joqstate& state) {
  // The extension's table wins only when a memory or file mode asks for it and it is attached;
  // otherwise the choice falls through to the system table.
  if (tableAsked(state.ext) && state.ext->udtbl) return state.ext->udtbl;
  const joqaux* aux = state.udarea;
  if (aux && aux->udefctl != JOQ_UDEF_UNUSE && aux->systbl) return aux->systbl;
  return nullptr;
}

const joqudent* findSingle(const joqudtbl* table, BYTE b) { return findIndexed(table, 0x07, 1, b); }

namespace {

// The run of key byte k at position `at` of the source bytes in class cls,
// then a binary search on the source byte after it.
const joqudent* findRun(const joqudtbl* table, int cls, std::size_t at, BYTE first, BYTE second) {
  if (!table || cls < 1 || cls > 5 || !(table->classbits & (1u << (cls - 1)))) return nullptr;
  const DWORD begin = table->start[cls];
  const DWORD end = begin + table->count[cls];
  DWORD lo = table->index[cls][first];
  // The index value of a byte without entries can point anywhere, so the number must fall inside
  // the class and the entry there must carry the same first byte.
  if (lo < begin || lo >= end || end > table->total || table->entries[lo].source[at] != first) return nullptr;
  // The run of this first byte ends where the next larger index value starts.
  DWORD hi = end;
  // With index 2 for 0xF0 and 5 for 0xF1, the run of 0xF0 is [2, 5); smaller values, such as the 0
  // of unused bytes, are passed over.
  for (int b = first + 1; b <= 0xFF; ++b) {
    const DWORD v = table->index[cls][b];
    if (v > lo) {
      hi = v < end ? v : end;
      break;
    }
  }
  // Binary search on the second byte in [lo, hi).
  while (lo < hi) {
    const DWORD mid = lo + (hi - lo) / 2;
    const BYTE key = table->entries[mid].source[at + 1];
    if (key == second) return &table->entries[mid];
    if (key < second) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

}  // namespace

const joqudent* findDouble(const joqudtbl* table, int cls, BYTE first, BYTE second) {
  return findRun(table, cls, 0, first, second);
}

// The first source byte takes no part in the match: b2 picks the run and b3 is searched in it.
const joqudent* findThreeByte(const joqudtbl* table, BYTE b2, BYTE b3) { return findRun(table, 5, 1, b2, b3); }

// Kinds 1 and 2 share an action, so a caller that treats them differently has to look at
// entry.kind again, as entryIntoVud does.
EntryAction entryAction(const joqudent& entry) {
  switch (entry.kind) {
    case 1:
    case 2:
      return EntryAction::SingleByte;
    case 3:
      return EntryAction::Kana;
    case 4:
      return EntryAction::DoubleByte;
    case 5:
      return EntryAction::ThreeBytes;
    case 6:
      return EntryAction::NoMapping;
    case 7:
      return EntryAction::Delete;
    default:
      return EntryAction::Invalid;
  }
}

bool onlyUserTable(const joqstate& state) {
  return state.udarea && state.udarea->masterctl == 1 && state.udarea->udefctl == JOQ_UDEF_ONLY;
}

}  // namespace joqframe
